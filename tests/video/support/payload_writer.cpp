/*
 * Writes frame payloads bit by bit and, in ApplyCopies, computes block copies with plain loops as
 * a reference for the decoder. The known sub-chunks open with a type byte (1 palette, 2 block
 * copies, 0 image tree) and are padded to a whole byte. ImageTree hands the picture to PutBlock,
 * which recurses down to Put2x2, and both write colours through PutColour. The recent colours in
 * recent_ carry over from block to block, so the order of the walk is part of the format. Block
 * copies go before the tree, whose base is the plane they leave behind.
 */
#include "tests/video/support/payload_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace velmora::testing {
namespace {

// Gives the bits needed to hold a value: 0 needs none, 5 needs 3. The value must not be negative,
// as shifting would never bring it to zero.
int BitsFor(int value) {
  int bits = 0;
  while ((value >> bits) != 0) ++bits;
  return bits;
}

}  // namespace

// Key frames from version 2 on paint every block, so their trees leave out the painted-or-not bits
// and the pixel masks.
FramePayloadWriter::FramePayloadWriter(int format_version, FrameKind kind, std::uint8_t flags)
    : version_(format_version),
      kind_(kind),
      all_coded_(kind == FrameKind::kKey && format_version >= 2) {
  bits_.PutByte(flags);
}

void FramePayloadWriter::PaletteUpdate(std::span<const ColourUpdate> entries) {
  if (entries.size() > 255) throw std::invalid_argument("a palette update has 255 entries at most");
  bits_.PutByte(1);
  bits_.PutByte(static_cast<std::uint8_t>(entries.size()));
  for (const ColourUpdate& entry : entries) {
    bits_.PutBits(entry.index, 8);
    const std::uint8_t components[3] = {entry.red, entry.green, entry.blue};
    if (version_ >= 2) {
      // A component that is a multiple of 16 is sent as its high 4 bits. Red 16, green 32, blue
      // 250 give widths 001, then 1 and 2 in 4 bits each and 250 in 8.
      std::uint32_t widths = 0;
      for (int c = 0; c < 3; ++c) {
        if (components[c] % 16 != 0) widths |= 4u >> c;
      }
      bits_.PutBits(widths, 3);
      for (int c = 0; c < 3; ++c) {
        if ((widths & (4u >> c)) != 0) {
          bits_.PutBits(components[c], 8);
        } else {
          bits_.PutBits(components[c] >> 4, 4);
        }
      }
    } else {
      for (const std::uint8_t component : components) {
        // Version 1 sends the high nibble, then a bit telling whether a low nibble follows: 165
        // becomes 1010 1 0101, and 160 becomes 1010 0.
        bits_.PutBits(component >> 4, 4);
        const std::uint32_t low = component & 15u;
        bits_.PutBit(low != 0);
        if (low != 0) bits_.PutBits(low, 4);
      }
    }
  }
  bits_.AlignToByte();
}

void FramePayloadWriter::BlockCopies(int size_exponent, std::span<const CopyBlock> blocks) {
  if (blocks.size() > 65535) throw std::invalid_argument("too many blocks");
  bits_.PutByte(2);
  bits_.PutByte(static_cast<std::uint8_t>(blocks.size() >> 8));
  bits_.PutByte(static_cast<std::uint8_t>(blocks.size() & 255));
  // A count of zero ends the sub-chunk here, without the size and width fields.
  if (blocks.empty()) return;

  const int size = 1 << size_exponent;
  const CopyBlock& first = blocks[0];
  // The first corner is stored in block units in 6 bits per axis, hence the limit of 63.
  if (first.x % size != 0 || first.y % size != 0 || first.x / size > 63 || first.y / size > 63 ||
      first.x < 0 || first.y < 0) {
    throw std::invalid_argument("first block off the grid");
  }
  int max_column_step = 0;
  int max_row_step = 0;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    const int dx = blocks[i].x - blocks[i - 1].x;
    const int dy = blocks[i].y - blocks[i - 1].y;
    // The column step has no sign bit, so columns may not go back, and within one column rows may
    // not go up.
    if (dx < 0 || dx % size != 0 || dy % size != 0 || (dx == 0 && dy < 0)) {
      throw std::invalid_argument("blocks out of column order");
    }
    max_column_step = std::max(max_column_step, dx / size);
    max_row_step = std::max(max_row_step, std::abs(dy) / size);
  }
  // One field width serves all steps, so the largest decides. With 4-pixel blocks at (0,8),
  // (0,12), (8,0), the column steps are 0 and 2 and the row steps 1 and -3, so both fields take 2
  // bits.
  const int column_bits = BitsFor(max_column_step);
  const int row_bits = BitsFor(max_row_step);

  bits_.PutBits(static_cast<std::uint32_t>(size_exponent), 4);
  bits_.PutBits(static_cast<std::uint32_t>(first.x / size), 6);
  bits_.PutBits(static_cast<std::uint32_t>(first.y / size), 6);
  bits_.PutBits(static_cast<std::uint32_t>(column_bits), 4);
  bits_.PutBits(static_cast<std::uint32_t>(row_bits), 4);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const CopyBlock& block = blocks[i];
    if (kind_ == FrameKind::kB) bits_.PutBit(block.from_future);
    if (i != 0) {
      const int dx = (block.x - blocks[i - 1].x) / size;
      const int dy = (block.y - blocks[i - 1].y) / size;
      bits_.PutBits(static_cast<std::uint32_t>(dx), column_bits);
      // A step within a column is never negative, so its sign bit is left out.
      if (dx != 0) bits_.PutBit(dy < 0);
      bits_.PutBits(static_cast<std::uint32_t>(std::abs(dy)), row_bits);
    }
    if (std::abs(block.vx) > 15 || std::abs(block.vy) > 15) {
      throw std::invalid_argument("vector above 15 pixels");
    }
    bits_.PutBit(block.vx < 0);
    bits_.PutBits(static_cast<std::uint32_t>(std::abs(block.vx)), 4);
    bits_.PutBit(block.vy < 0);
    bits_.PutBits(static_cast<std::uint32_t>(std::abs(block.vy)), 4);
  }
  bits_.AlignToByte();
}

void FramePayloadWriter::UnknownSubChunk(std::uint8_t type) {
  bits_.PutByte(type);
}

// Writes a colour as 0 and a 2-bit slot if it is among the recent four, otherwise as 1 and an
// 8-bit literal. Only literals shift the slots: from {7, 3, -1, -1}, code 3 is sent as slot 1 and
// changes nothing, while code 9 leaves {9, 7, 3, -1}. The value -1 marks an unfilled slot and
// cannot be sent as a literal.
void FramePayloadWriter::PutColour(int code) {
  for (int slot = 0; slot < 4; ++slot) {
    if (recent_[slot] == code) {
      bits_.PutBit(false);
      bits_.PutBits(static_cast<std::uint32_t>(slot), 2);
      return;
    }
  }
  if (code < 0 || code > 255) throw std::invalid_argument("not a paint value");
  bits_.PutBit(true);
  bits_.PutBits(static_cast<std::uint32_t>(code), 8);
  recent_[3] = recent_[2];
  recent_[2] = recent_[1];
  recent_[1] = recent_[0];
  recent_[0] = code;
}

// Code 254 stands for index 255 here, which leaves index 254 without a code of its own.
int FramePayloadWriter::BlockCode(int index) const {
  if (index == 254) throw std::invalid_argument("index 254 cannot be painted here");
  return index == 255 ? 254 : index;
}

void FramePayloadWriter::Put2x2(const Picture& target, const Picture& base, int x, int y) {
  const int xs[4] = {x, x + 1, x, x + 1};
  const int ys[4] = {y, y, y + 1, y + 1};
  bool inside[4];
  bool needed[4];
  for (int i = 0; i < 4; ++i) {
    inside[i] = xs[i] < target.width && ys[i] < target.height;
    needed[i] = inside[i] && (all_coded_ || target.at(xs[i], ys[i]) != base.at(xs[i], ys[i]));
  }
  if (version_ >= 2) {
    std::uint32_t mask = 15;
    if (!all_coded_) {
      mask = 0;
      for (int i = 0; i < 4; ++i) {
        // The top-left pixel has the highest bit, so a change in the top-right pixel alone gives
        // 0100.
        if (needed[i]) mask |= 8u >> i;
      }
      bits_.PutBits(mask, 4);
    }
    for (int i = 0; i < 4; ++i) {
      if ((mask & (8u >> i)) == 0) continue;
      // Pixels outside the frame still carry a code; the cheapest is slot 0.
      PutColour(inside[i] ? BlockCode(target.at(xs[i], ys[i])) : recent_[0]);
    }
    return;
  }
  for (int i = 0; i < 4; ++i) {
    bits_.PutBit(needed[i]);
    if (!needed[i]) continue;
    const int index = target.at(xs[i], ys[i]);
    // Here 254 paints itself, and 255 only comes from a slot no literal has filled.
    if (index == 255) {
      // Literals enter at slot 0 and push the others along, so slot 3 is the last to fill; once it
      // holds a colour, no slot is empty.
      if (recent_[3] != -1) throw std::invalid_argument("no empty slot left for 255");
      PutColour(-1);
    } else {
      PutColour(index);
    }
  }
}

void FramePayloadWriter::PutBlock(const Picture& target, const Picture& base, int x, int y,
                                  int level) {
  // The side is 64 bits wide so that adding it to a coordinate cannot overflow at high levels.
  const std::int64_t side = std::int64_t{1} << level;
  // A block wholly outside the frame still needs its place in the tree and gets the shortest leaf:
  // slot 0 if all blocks are painted, otherwise unpainted.
  if (x >= target.width || y >= target.height) {
    bits_.PutBit(true);
    if (all_coded_) {
      PutColour(recent_[0]);
    } else {
      bits_.PutBit(false);
    }
    return;
  }
  const int x_end = static_cast<int>(std::min<std::int64_t>(x + side, target.width));
  const int y_end = static_cast<int>(std::min<std::int64_t>(y + side, target.height));
  bool changed = false;
  bool uniform = true;
  const std::uint8_t first = target.at(x, y);
  for (int row = y; row < y_end; ++row) {
    for (int column = x; column < x_end; ++column) {
      changed = changed || target.at(column, row) != base.at(column, row);
      uniform = uniform && target.at(column, row) == first;
    }
  }
  if (!all_coded_ && !changed) {
    bits_.PutBit(true);
    bits_.PutBit(false);
    return;
  }
  // A uniform block of 254 is split instead, because version-1 pixels in Put2x2 can paint that
  // index directly.
  if (uniform && first != 254) {
    bits_.PutBit(true);
    if (!all_coded_) bits_.PutBit(true);
    PutColour(BlockCode(first));
    return;
  }
  if (level == 0) throw std::invalid_argument("index 254 cannot be painted here");
  bits_.PutBit(false);
  if (level == 1) {
    Put2x2(target, base, x, y);
    return;
  }
  const int half = 1 << (level - 1);
  // The quarters go left to right, then top to bottom; another order would put different colours
  // in the recent slots.
  PutBlock(target, base, x, y, level - 1);
  PutBlock(target, base, x + half, y, level - 1);
  PutBlock(target, base, x, y + half, level - 1);
  PutBlock(target, base, x + half, y + half, level - 1);
}

void FramePayloadWriter::ImageTree(const Picture& target, const Picture& base) {
  if (target.width != base.width || target.height != base.height) {
    throw std::invalid_argument("target and base differ in size");
  }
  const int exponent = TreeSizeExponent(target.width, target.height);
  bits_.PutByte(0);
  bits_.PutByte(static_cast<std::uint8_t>(exponent));
  // Each tree starts with empty slots, whatever an earlier tree left in them.
  std::fill(std::begin(recent_), std::end(recent_), -1);
  PutBlock(target, base, 0, 0, exponent);
  bits_.AlignToByte();
}

// A 17x9 frame gives 5, since 16 is too small for 17 and 32 is enough; 1x1 gives 0.
int TreeSizeExponent(int width, int height) {
  const int side = std::max(width, height);
  int exponent = 0;
  while ((1 << exponent) < side) ++exponent;
  return exponent;
}

void ApplyCopies(Picture& current, const Picture& past, const Picture* future, int size_exponent,
                 std::span<const CopyBlock> blocks) {
  const int size = 1 << size_exponent;
  for (const CopyBlock& block : blocks) {
    // The future picture may be null as long as no block reads from it.
    const Picture& source = block.from_future ? *future : past;
    // The vector points from source to destination, so a block at (8, 4) with vector (3, -2) reads
    // from (5, 6).
    const int sx = block.x - block.vx;
    const int sy = block.y - block.vy;
    const auto inside = [&](int x, int y) {
      return x >= 0 && y >= 0 && x + size <= current.width && y + size <= current.height;
    };
    if (!inside(block.x, block.y) || !inside(sx, sy)) {
      throw std::invalid_argument("block outside the frame");
    }
    for (int row = 0; row < size; ++row) {
      for (int column = 0; column < size; ++column) {
        current.at(block.x + column, block.y + row) = source.at(sx + column, sy + row);
      }
    }
  }
}

}  // namespace velmora::testing
