#pragma once

#include <cstdint>

#include "video/bit_reader.h"
#include "video/frame_buffers.h"
#include "video/video_types.h"

namespace velmora {

// What the block copies of one frame may move in all, in bytes: kCopyBudgetPlanes planes. A
// stream copies each pixel of a frame once at most (the encoder's blocks tile the picture, and a
// repeated lead block changes nothing), so only a frame that copies the same bytes over and over
// meets the limit; it is damaged and stops there (FrameDamage::kCopyBudgetSpent). With it, copies
// never cost a frame more than its base picture and its tree do together.
inline constexpr std::uint64_t kCopyBudgetPlanes = 2;
struct CopyBudget {
  std::uint64_t bytes_left = 0;
  static CopyBudget ForFrame(const FrameBuffers& buffers) {
    const auto plane = static_cast<std::uint64_t>(buffers.width > 0 ? buffers.width : 0) *
                       static_cast<std::uint64_t>(buffers.height > 0 ? buffers.height : 0);
    return {kCopyBudgetPlanes * plane};
  }
};

// Decodes one block-copy sub-chunk, the reader standing just after its type byte, and
// copies its blocks into the current plane. In B frames each block names its reference;
// elsewhere blocks always read the past reference. The copies are paid from `budget`, which
// the caller sets once a frame.
FrameDamage DecodeBlockCopies(BitReader& bits, const FrameBuffers& buffers, bool b_frame,
                              CopyBudget& budget);

}  // namespace velmora
