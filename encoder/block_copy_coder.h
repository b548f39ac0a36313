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

// Puts the copies of one block size (side 2^size_exponent) into sub-chunks whose heads can
// express them: blocks column after column, top to bottom in a column, the first one within
// 63 blocks of the top-left corner, and steps that fit the step fields. A sub-chunk whose
// first block lies further out starts with a repeat of an earlier block (copying the same
// block twice changes nothing); a block that cannot be reached that way is left out and
// returned in `dropped` so that the image tree paints it instead.
std::vector<std::vector<BlockCopy>> GroupBlockCopies(std::vector<BlockCopy> blocks,
                                                     int size_exponent, bool b_frame,
                                                     std::vector<BlockCopy>& dropped);

// Appends one block-copy sub-chunk (type byte 2, count, head, blocks, padded to a byte).
// `blocks` must come from GroupBlockCopies (or follow its rules).
void WriteBlockCopies(BitPacker& out, int size_exponent, std::span<const BlockCopy> blocks,
                      bool b_frame);

}  // namespace velmora::encoder
