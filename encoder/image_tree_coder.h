#pragma once

#include <cstddef>
#include <cstdint>

#include "encoder/bit_packer.h"
#include "encoder/near_colours.h"

namespace velmora::encoder {

// Average size of a colour code when the recent slots are not known: a literal takes 9
// bits, a slot 3, and about half of the codes hit a slot.
inline constexpr int kEstimatedColourBits = 6;

// How one frame's image tree may code its blocks.
struct TreeRules {
  int format_version = 3;
  // Key frames of versions 2 and 3: every leaf and every 2×2 pixel carries a colour.
  bool all_coded = false;
  // Key frames of version 1: the bits would allow leaving pixels as they are, but a key
  // frame paints all of them.
  bool paint_everything = false;
  const NearColours* near = nullptr;  // null: exact indices only
};

// Size exponent of the square that the tree of a width × height frame covers (at least 1,
// so that the root can always split down to 2×2 codings; 0 only for a 1×1 frame).
int TreeSizeExponent(int width, int height);

// The estimated costs of the quarters of a block and of their quarters, from one
// EstimateBits call over the block.
struct SubBlockCosts {
  int x0 = 0;
  int y0 = 0;
  int side = 0;  // 0: nothing recorded
  int quarters[4] = {};
  int sixteenths[16] = {};
  // The cost of the aligned sub-block (x, y, sub_side) when it was recorded, else -1.
  int Find(int x, int y, int sub_side) const {
    if (side == 0 || x < x0 || y < y0 || x >= x0 + side || y >= y0 + side) return -1;
    if (sub_side * 2 == side) return quarters[(y - y0) / sub_side * 2 + (x - x0) / sub_side];
    if (sub_side * 4 == side) return sixteenths[(y - y0) / sub_side * 4 + (x - x0) / sub_side];
    return -1;
  }
};

// Codes the image tree sub-chunk of one frame: a quadtree over the 2^n square that paints
// solid blocks and single pixels and leaves alone what already shows the wanted index.
// Blocks are taken as leaves whenever they can be (unchanged first, then one colour),
// split otherwise; colours repeat through the four recent-colour slots.
class ImageTreeCoder {
 public:
  ImageTreeCoder(int width, int height);

  // Appends the sub-chunk (type byte 0, size exponent, bits, padded to a byte) and paints
  // `picture` exactly as the decoder will. `target` and `picture` are width × height.
  void Write(BitPacker& out, const std::uint8_t* target, std::uint8_t* picture,
             const TreeRules& rules);

  // Bits the block codes of the aligned square (x0, y0, side) would take if the frame
  // showed `picture[i + offset]` at pixel i before the tree, with colour codes counted at
  // an average size. Used to decide where block copies pay.
  // `memo` (when given, exact coding only) keeps what was found for the sub-blocks on the
  // way, so that a caller deciding block by block does not measure them again.
  int EstimateBits(const std::uint8_t* target, const std::uint8_t* picture, std::ptrdiff_t offset,
                   int x0, int y0, int side, const TreeRules& rules,
                   SubBlockCosts* memo = nullptr) const;

 private:
  void Node(int x0, int y0, int side);
  // Exact coding: what every block of the tree holds, found once bottom-up, then written
  // top-down without looking at a pixel twice.
  void BuildSummaries();
  void ExactNode(int level, int column, int row);
  void Pixels2x2(int x0, int y0);
  void PutColour(int value);
  int PixelColour(int wanted) const;
  void Fill(int x0, int y0, int x1, int y1, int value);

  int width_;
  int height_;
  int levels_;  // the tree's size exponent
  // Per level k ≥ 1, per block of side 2^k that holds pixels of the frame: its one wanted
  // index (or kMixed) and whether it already shows what is wanted (kUnchanged).
  std::vector<std::uint16_t> summaries_;
  std::vector<std::size_t> level_start_;
  std::vector<int> level_columns_;
  std::vector<int> level_rows_;
  // State of one Write call.
  BitPacker* out_ = nullptr;
  const std::uint8_t* target_ = nullptr;
  std::uint8_t* picture_ = nullptr;
  TreeRules rules_;
  bool exact_ = true;  // rules_ allow only the wanted index
  int recent_[4] = {-1, -1, -1, -1};
  // The same slots as 16-bit lanes, slot 0 lowest, 0xFFFF for none: found in one step.
  std::uint64_t recent_lanes_ = ~std::uint64_t{0};
};

}  // namespace velmora::encoder
