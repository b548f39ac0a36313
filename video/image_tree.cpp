#include "video/image_tree.h"

namespace velmora {
namespace {

constexpr int kEmptySlot = -1;
constexpr int kNoPaint = -1;

// Each split takes one entry and leaves four, so a tree of size exponent n never holds more
// than three entries per level above the 2x2 blocks plus the four last ones.
static_assert(3 * ImageTreeDecoder::kMaxSizeExponent + 4 <= ImageTreeDecoder::kStackSize);

// A paint value as written by leaves and by the 2x2 pixels of version 2 and later: 255
// keeps the pixel, 254 and a slot never filled paint 255.
int BlockIndex(int value) {
  if (value == 255) return kNoPaint;
  if (value == 254 || value < 0) return 255;
  return value;
}

// The 2x2 pixels of version 1 write 254 as it is.
int Version1PixelIndex(int value) {
  if (value == 254) return 254;
  return BlockIndex(value);
}

}  // namespace

inline int ImageTreeDecoder::ReadColour(BitReader& bits) {
  if (bits.ReadBit()) {
    const int value = static_cast<int>(bits.Read(8));
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = value;
    return value;
  }
  return recent_[bits.Read(2)];
}

bool ImageTreeDecoder::Decode2x2(BitReader& bits, const PaintPlane& plane, const Block& block,
                                 const TreeCoding& coding) {
  int values[4];
  if (coding.format_version >= 2) {
    const std::uint32_t mask = coding.all_coded ? 15u : bits.Read(4);
    for (int i = 0; i < 4; ++i) {
      values[i] = (mask & (8u >> i)) != 0 ? BlockIndex(ReadColour(bits)) : kNoPaint;
    }
  } else {
    for (int& value : values) {
      value = bits.ReadBit() ? Version1PixelIndex(ReadColour(bits)) : kNoPaint;
    }
  }
  if (bits.failed()) return false;
  Paint2x2(plane, block.x, block.y, values);
  return true;
}

FrameDamage ImageTreeDecoder::Decode(BitReader& bits, std::uint32_t size_exponent,
                                     const PaintPlane& plane, const TreeCoding& coding) {
  recent_.fill(kEmptySlot);
  std::size_t depth = 0;
  stack_[depth++] = {0, 0, size_exponent & kMaxSizeExponent};

  while (depth != 0) {
    const Block block = stack_[--depth];
    if (bits.ReadBit()) {
      const bool coded = coding.all_coded || bits.ReadBit();
      const int value = coded ? ReadColour(bits) : 255;
      if (bits.failed()) return FrameDamage::kTruncated;
      const int index = BlockIndex(value);
      if (index != kNoPaint) {
        FillSquare(plane, block.x, block.y, std::uint64_t{1} << block.level,
                   static_cast<std::uint8_t>(index));
      }
      continue;
    }
    if (bits.failed()) return FrameDamage::kTruncated;
    if (block.level == 1) {
      if (!Decode2x2(bits, plane, block, coding)) return FrameDamage::kTruncated;
      continue;
    }
    // Splitting a single pixel gives quadrants without pixels that could split for ever.
    if (block.level == 0) return FrameDamage::kPixelSplit;

    // Pushed bottom-right first, so the top-left quadrant is decoded first.
    const std::uint32_t level = block.level - 1;
    const std::uint32_t half = std::uint32_t{1} << level;
    stack_[depth++] = {block.x + half, block.y + half, level};
    stack_[depth++] = {block.x, block.y + half, level};
    stack_[depth++] = {block.x + half, block.y, level};
    stack_[depth++] = {block.x, block.y, level};
  }
  return FrameDamage::kNone;
}

}  // namespace velmora
