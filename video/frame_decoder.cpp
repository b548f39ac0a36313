/*
 * Walks a frame's sub-chunks in payload order, dispatching on each type byte until the image tree
 * or the first damage ends the frame. One bit reader passes through every sub-decoder, so each
 * must leave it on the next type byte.
 */
#include "video/frame_decoder.h"

#include "video/block_copy.h"

namespace velmora {
namespace {

enum SubChunkType : std::uint8_t {
  kImageTree = 0,
  kPaletteUpdate = 1,
  kBlockCopy = 2,
};

}  // namespace

SubChunkResult FrameDecoder::DecodeSubChunks(std::span<const std::uint8_t> sub_chunks,
                                             const FrameBuffers& buffers, const FrameCoding& coding,
                                             const PaletteTarget& palette) {
  bits_.Reset(sub_chunks);
  const FrameDamage damage = DecodeLoop(buffers, coding, palette);
  // Read only after the loop, because the tree decoder moves the reader to the tree's end, or to
  // the payload's end when it ran out.
  return {damage, bits_.BytesUsed()};
}

FrameDamage FrameDecoder::DecodeLoop(const FrameBuffers& buffers, const FrameCoding& coding,
                                     const PaletteTarget& palette) {
  const bool b_frame = coding.kind == FrameKind::kB;
  // Set outside the loop so that all block-copy sub-chunks share it: a 320x240 frame gets 2 x
  // 76800 = 153600 bytes.
  CopyBudget copy_budget = CopyBudget::ForFrame(buffers);
  // Every pass takes at least the type byte, so the loop ends with the payload.
  for (;;) {
    const std::uint8_t type = bits_.ReadByte();
    // Only a tree ends a frame normally, so a payload without one, even an empty one, ends here.
    if (bits_.failed()) return FrameDamage::kTruncated;
    FrameDamage damage = FrameDamage::kNone;
    switch (type) {
      case kImageTree: {
        const std::uint32_t size_exponent = bits_.ReadByte() & ImageTreeDecoder::kMaxSizeExponent;
        if (bits_.failed()) return FrameDamage::kTruncated;
        // The tree's bit field starts at the next byte.
        const TreeCoding tree_coding{
            coding.format_version,
            coding.kind == FrameKind::kKey && coding.format_version >= 2,
        };
        const PaintPlane plane{buffers.current, static_cast<std::uint32_t>(buffers.width),
                               static_cast<std::uint32_t>(buffers.height)};
        // Returns even without damage, leaving whatever follows the tree unread.
        return tree_.Decode(bits_, size_exponent, plane, tree_coding);
      }
      case kPaletteUpdate:
        damage = DecodePaletteUpdate(bits_, coding.format_version, palette);
        break;
      case kBlockCopy:
        damage = DecodeBlockCopies(bits_, buffers, b_frame, copy_budget);
        break;
      default:
        // A type without a sub-chunk is the type byte alone.
        break;
    }
    if (damage != FrameDamage::kNone) return damage;
  }
}

}  // namespace velmora
