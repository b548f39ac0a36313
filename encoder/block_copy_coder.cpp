/*
 * GroupBlockCopies sorts the copies of one size and cuts them into runs, and WriteBlockCopies
 * turns one run into bits. Both measure steps with StepBetween and BitsFor, so the widths the
 * writer derives are those the grouping kept within the limit. Positions after the first are
 * stored as steps from the block before, which is why the order must not change between the two.
 */
#include "encoder/block_copy_coder.h"

#include <algorithm>
#include <cstdlib>

namespace velmora::encoder {
namespace {

// Zero takes no bits at all, so a run within one column spends nothing on column steps; 5 takes
// three.
int BitsFor(int value) {
  int bits = 0;
  while ((value >> bits) != 0) ++bits;
  return bits;
}

bool Precedes(const BlockCopy& a, const BlockCopy& b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

struct Step {
  int dc = 0;
  int dr = 0;
};

// Sorted order keeps the column step from going negative; the row step can go either way, so only
// its size is kept here.
Step StepBetween(const BlockCopy& from, const BlockCopy& to, int side) {
  return {(to.x - from.x) / side, std::abs(to.y - from.y) / side};
}

// Each axis is a sign bit and a four-bit size, so -3 becomes 1 0011 and sizes must stay within 15.
void PutVector(BitPacker& out, const BlockCopy& block) {
  out.PutBit(block.vx < 0);
  out.PutBits(static_cast<std::uint32_t>(std::abs(block.vx)), 4);
  out.PutBit(block.vy < 0);
  out.PutBits(static_cast<std::uint32_t>(std::abs(block.vy)), 4);
}

}  // namespace

void GroupBlockCopies(std::vector<BlockCopy>& blocks, int size_exponent, bool b_frame,
                      BlockCopyGroups& groups, std::vector<BlockCopy>& dropped) {
  const int side = 1 << size_exponent;
  const int limit = StepFieldLimit(b_frame);
  std::sort(blocks.begin(), blocks.end(), Precedes);
  groups.Clear();
  std::vector<BlockCopy>& grouped = groups.blocks_;
  std::size_t i = 0;
  while (i < blocks.size()) {
    const std::size_t start = grouped.size();
    const BlockCopy& first = blocks[i];
    if (first.x / side <= kMaxFirstPosition && first.y / side <= kMaxFirstPosition) {
      grouped.push_back(first);
      ++i;
    } else {
      // Lead with an earlier block that the head can name; pick the one with the shortest
      // step to this block.
      const BlockCopy* lead = nullptr;
      int lead_bits = 1 << 30;
      // Blocks before this one in sorted order are candidates, even those already placed in
      // another run. With side 8, a block at column 65, row 10 can follow one at column 63, row 0:
      // steps 2 and 10 need 2 + 4 bits.
      for (std::size_t k = 0; k < i; ++k) {
        const BlockCopy& candidate = blocks[k];
        if (candidate.x / side > kMaxFirstPosition || candidate.y / side > kMaxFirstPosition)
          continue;
        const Step step = StepBetween(candidate, first, side);
        const int bits = BitsFor(step.dc) + BitsFor(step.dr);
        if (bits <= limit && bits < lead_bits) {
          lead = &candidate;
          lead_bits = bits;
        }
      }
      if (lead == nullptr) {
        dropped.push_back(first);
        ++i;
        continue;
      }
      grouped.push_back(*lead);
    }
    int widest_dc = 0;
    int widest_dr = 0;
    while (i < blocks.size() &&
           grouped.size() - start < static_cast<std::size_t>(kMaxBlocksPerSubChunk)) {
      const Step step = StepBetween(grouped.back(), blocks[i], side);
      const int dc = std::max(widest_dc, step.dc);
      const int dr = std::max(widest_dr, step.dr);
      // One pair of widths serves the whole run, so the widest column and row steps count together
      // even when they come from different blocks. Steps of 130 columns and 100 rows need 8 + 7 =
      // 15 bits, which is too wide for a B frame. The block that does not fit opens the next run.
      if (BitsFor(dc) + BitsFor(dr) > limit) break;
      widest_dc = dc;
      widest_dr = dr;
      grouped.push_back(blocks[i]);
      ++i;
    }
    groups.ends_.push_back(grouped.size());
  }
}

void WriteBlockCopies(BitPacker& out, int size_exponent, std::span<const BlockCopy> blocks,
                      bool b_frame) {
  const int side = 1 << size_exponent;
  out.PutByte(2);
  // The count is two bytes, high byte first, which is why a run stops at 65535 blocks.
  out.PutByte(static_cast<std::uint8_t>(blocks.size() >> 8));
  out.PutByte(static_cast<std::uint8_t>(blocks.size() & 0xFF));
  if (blocks.empty()) return;
  int widest_dc = 0;
  int widest_dr = 0;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    const Step step = StepBetween(blocks[i - 1], blocks[i], side);
    widest_dc = std::max(widest_dc, step.dc);
    widest_dr = std::max(widest_dr, step.dr);
  }
  const int l = BitsFor(widest_dc);
  const int m = BitsFor(widest_dr);
  out.PutBits(static_cast<std::uint32_t>(size_exponent), 4);
  out.PutBits(static_cast<std::uint32_t>(blocks[0].x / side), 6);
  out.PutBits(static_cast<std::uint32_t>(blocks[0].y / side), 6);
  out.PutBits(static_cast<std::uint32_t>(l), 4);
  out.PutBits(static_cast<std::uint32_t>(m), 4);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockCopy& block = blocks[i];
    if (b_frame) out.PutBit(block.from_future);
    if (i > 0) {
      const BlockCopy& previous = blocks[i - 1];
      const int dc = (block.x - previous.x) / side;
      out.PutBits(static_cast<std::uint32_t>(dc), l);
      // Within a column the rows only go down, so the direction bit is needed only when the column
      // changes. With side 8, going from (16, 40) to (24, 8) writes column step 1, a set bit for
      // upward, then row step 4.
      if (dc != 0) out.PutBit(block.y < previous.y);
      out.PutBits(static_cast<std::uint32_t>(std::abs(block.y - previous.y) / side), m);
    }
    PutVector(out, block);
  }
  out.AlignToByte();
}

}  // namespace velmora::encoder
