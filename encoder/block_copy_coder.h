#pragma once

#include <span>
#include <vector>

#include "encoder/bit_packer.h"

namespace velmora::encoder {

// One square copied from a reference frame: the destination's top-left corner (a multiple
// of the block side) and the vector from source to destination (source = destination -
// vector), whole pixels, -15 to 15 per axis.
struct BlockCopy {
  int x = 0;
  int y = 0;
  int vx = 0;
  int vy = 0;
  bool from_future = false;  // B frames: the future reference instead of the past one
  friend bool operator==(const BlockCopy&, const BlockCopy&) = default;
};

inline constexpr int kMaxMotion = 15;
inline constexpr int kMaxBlocksPerSubChunk = 65535;
inline constexpr int kMaxFirstPosition = 63;  // the first block's column and row fields are 6 bits

// Widest column-step plus row-step fields a head may declare.
inline int StepFieldLimit(bool b_frame) {
  return b_frame ? 14 : 15;
}

// Sub-chunks of block copies, their blocks one after another in one buffer that a caller
// keeps from frame to frame.
class BlockCopyGroups {
 public:
  void Clear() {
    blocks_.clear();
    ends_.clear();
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::span<const BlockCopy> operator[](std::size_t group) const {
    const std::size_t begin = group == 0 ? 0 : ends_[group - 1];
    return {blocks_.data() + begin, ends_[group] - begin};
  }

 private:
  friend void GroupBlockCopies(std::vector<BlockCopy>& blocks, int size_exponent, bool b_frame,
                               BlockCopyGroups& groups, std::vector<BlockCopy>& dropped);
  std::vector<BlockCopy> blocks_;
  std::vector<std::size_t> ends_;  // where each sub-chunk ends in blocks_
};

// Puts the copies of one block size (side 2^size_exponent) into sub-chunks whose heads can
// express them: blocks column after column, top to bottom in a column, the first one within
// 63 blocks of the top-left corner, and steps that fit the step fields. A sub-chunk whose
// first block lies further out starts with a repeat of an earlier block (copying the same
// block twice changes nothing); a block that cannot be reached that way is left out and
// added to `dropped` so that the image tree paints it instead. Sorts `blocks` in place;
// `groups` is emptied first.
void GroupBlockCopies(std::vector<BlockCopy>& blocks, int size_exponent, bool b_frame,
                      BlockCopyGroups& groups, std::vector<BlockCopy>& dropped);

// Appends one block-copy sub-chunk (type byte 2, count, head, blocks, padded to a byte).
// `blocks` must come from GroupBlockCopies (or follow its rules).
void WriteBlockCopies(BitPacker& out, int size_exponent, std::span<const BlockCopy> blocks,
                      bool b_frame);

}  // namespace velmora::encoder
