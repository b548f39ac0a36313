#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::encoder {

// Vector lanes (GCC and Clang's extension: plain C++ elsewhere, one instruction per
// operation on x86-64 and ARM): 16 bytes, or eight 16-bit lanes of them. Comparisons give
// lanes of all ones or zeros.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(16)));

// One bit (the lowest) in each byte of the word where the two words differ, without a
// population-count or vector instruction.
inline std::uint64_t DifferingByteBits(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t x = a ^ b;
  return ((((x & kLow7) + kLow7) | x) >> 7) & kOnes;
}

// The lanes below pair a row's two pixels of one 2 × 2 block in a 16-bit lane, the left in
// its low byte: so on little-endian machines only (callers keep a plain loop for others).
inline constexpr bool kBlockLanes = std::endian::native == std::endian::little;

// What the exact image tree needs of eight 2 × 2 blocks side by side (16 pixels of two
// rows, `stride` apart) whose pixels would show `picture`'s, block i in lane i.
struct BlockLanes {
  Lanes16 colour;  // the wanted index of the block's top left pixel
  Lanes16 one;     // all ones where the four wanted indices are alike
  Lanes16 fits;    // how many of the four pixels already show their wanted index, 0-4
};

// The first `kBytes` (4, 8 or 16) bytes at `p`, the rest of the lanes zero.
template <std::size_t kBytes>
Bytes16 LoadBytes(const std::uint8_t* p) {
  static_assert(kBytes == 4 || kBytes == 8 || kBytes == 16);
  Bytes16 v = {};
  std::memcpy(&v, p, kBytes);
  return v;
}

// Reads `kPixels` (16: eight blocks, 8: four in lanes 0-3, 4: two) of each row of `target`
// and `picture` from the given pointers.
template <std::size_t kPixels = 16>
BlockLanes MeasureBlocks(const std::uint8_t* target, const std::uint8_t* picture,
                         std::ptrdiff_t stride) {
  const Bytes16 top = LoadBytes<kPixels>(target);
  const Bytes16 bottom = LoadBytes<kPixels>(target + stride);
  const auto fit_top = (top == LoadBytes<kPixels>(picture)) & 1;
  const auto fit_bottom = (bottom == LoadBytes<kPixels>(picture + stride)) & 1;
  const Lanes16 fit_pairs = std::bit_cast<Lanes16>(fit_top + fit_bottom);
  const Lanes16 upper = std::bit_cast<Lanes16>(top);
  const Lanes16 lower = std::bit_cast<Lanes16>(bottom);
  BlockLanes lanes;
  lanes.colour = upper & 0xFF;
  lanes.one =
      std::bit_cast<Lanes16>((lanes.colour == (upper >> 8)) & (lanes.colour == (lower & 0xFF)) &
                             (lanes.colour == (lower >> 8)));
  lanes.fits = (fit_pairs & 0xFF) + (fit_pairs >> 8);
  return lanes;
}

// All ones where all four pixels already show their wanted index.
inline Lanes16 UnchangedLanes(const BlockLanes& lanes) {
  return std::bit_cast<Lanes16>(lanes.fits == 4);
}

// The block's one wanted index, or 0xFFFF where its wanted indices differ.
inline Lanes16 ColourOrMixed(const BlockLanes& lanes) {
  return (lanes.colour & lanes.one) | (~lanes.one & 0xFFFF);
}

// The estimated tree bits of each block: 2 where it may be left alone and all four pixels
// fit, `leaf` where one colour paints it, else `split` and `colour_bits` for each pixel
// that needs painting (every pixel's are in `split` when `paint_all`).
inline Lanes16 BlockCosts(const BlockLanes& lanes, bool may_leave, bool paint_all, int leaf,
                          int split, int colour_bits) {
  const Lanes16 painted = paint_all ? Lanes16{} + static_cast<std::uint16_t>(split)
                                    : static_cast<std::uint16_t>(split + 4 * colour_bits) -
                                          lanes.fits * static_cast<std::uint16_t>(colour_bits);
  const Lanes16 cost = (lanes.one & static_cast<std::uint16_t>(leaf)) | (~lanes.one & painted);
  if (!may_leave) return cost;
  const Lanes16 unchanged = UnchangedLanes(lanes);
  return (unchanged & 2) | (~unchanged & cost);
}

// Blocks of one level of the tree in lanes: costs, one wanted index (0xFFFF mixed), all
// ones where the block stays, and floors (see TreeCostMap::Floor).
struct TreeLanes {
  Lanes16 cost;
  Lanes16 colour;
  Lanes16 unchanged;
  Lanes16 floor;
};

// The 2 × 2 blocks of `lanes` as the tree's lowest level (they are never copied: their
// floors are too high to count).
inline TreeLanes LeafLanes(const BlockLanes& lanes, bool may_leave, bool paint_all, int leaf,
                           int split, int colour_bits) {
  TreeLanes level;
  level.cost = BlockCosts(lanes, may_leave, paint_all, leaf, split, colour_bits);
  level.colour = ColourOrMixed(lanes);
  level.unchanged = UnchangedLanes(lanes);
  level.floor = Lanes16{} + 0x3FFF;
  return level;
}

inline Lanes16 LaneMin(Lanes16 a, Lanes16 b) {
  const Lanes16 less = std::bit_cast<Lanes16>(a < b);
  return (less & a) | (~less & b);
}

// The blocks of the level above two rows of blocks, `top` and `bottom` (n = 8, 4 or 2 blocks
// each, in lanes 0 to n - 1): block j of the result, in lane j < n / 2, joins blocks 2j and
// 2j + 1 of both rows; the other lanes hold nothing of use. Costs as the tree counts them
// (`leaf` for one colour, 2 for a block that stays where `may_leave`); floors from the
// quarters' floors and `copy_floor`.
inline TreeLanes MergeTreeRows(const TreeLanes& top, const TreeLanes& bottom, bool may_leave,
                               int leaf, int copy_floor) {
  const auto evens = [](Lanes16 a, Lanes16 b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
  };
  const auto odds = [](Lanes16 a, Lanes16 b) {
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
  };
  const auto swap_halves = [](Lanes16 a) {
    return __builtin_shufflevector(a, a, 4, 5, 6, 7, 0, 1, 2, 3);
  };
  // Lanes 0-3: pairs of the top row, lanes 4-7: the pairs below them.
  const Lanes16 left_colour = evens(top.colour, bottom.colour);
  const Lanes16 pair_alike = std::bit_cast<Lanes16>(left_colour == odds(top.colour, bottom.colour));
  const Lanes16 one = pair_alike & swap_halves(pair_alike) &
                      std::bit_cast<Lanes16>(left_colour == swap_halves(left_colour)) &
                      std::bit_cast<Lanes16>(left_colour != 0xFFFF);
  Lanes16 unchanged =
      evens(top.unchanged, bottom.unchanged) & odds(top.unchanged, bottom.unchanged);
  unchanged &= swap_halves(unchanged);
  Lanes16 parts = evens(top.cost, bottom.cost) + odds(top.cost, bottom.cost);
  parts += swap_halves(parts);
  Lanes16 floors = evens(top.floor, bottom.floor) + odds(top.floor, bottom.floor);
  floors += swap_halves(floors);
  TreeLanes merged;
  merged.colour = left_colour | ~one;
  merged.unchanged = unchanged;
  merged.cost = (one & static_cast<std::uint16_t>(leaf)) | (~one & (parts + 1));
  if (may_leave) merged.cost = (unchanged & 2) | (~unchanged & merged.cost);
  merged.floor =
      LaneMin(LaneMin(merged.cost, Lanes16{} + static_cast<std::uint16_t>(copy_floor)), floors + 1);
  return merged;
}

}  // namespace velmora::encoder
