#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "encoder/image_tree_coder.h"

namespace velmora::encoder {

// The estimated tree costs (as ImageTreeCoder::EstimateBits counts them in exact coding)
// of every aligned block of 2 to 16 pixels of one frame over one picture, made bottom-up
// region by region: the copy decisions ask for the cost of painting each block over the
// base picture many times.
class TreeCostMap {
 public:
  TreeCostMap(int width, int height);

  // `copy_floor`: the least a block copy can cost (its overhead and an unchanged leaf).
  void Build(const std::uint8_t* target, const std::uint8_t* picture, const TreeRules& rules,
             int copy_floor = 1 << 14);
  // The block of `side` (2, 4, 8 or 16) whose corner (x, y) is a multiple of it; blocks
  // wholly outside the frame cost what a leaf left alone costs.
  int Cost(int x, int y, int side) {
    if (x >= width_ || y >= height_) return outside_cost_;
    const int k = Level(side);
    const std::uint8_t state = Region(x, y);
    return state == kUnchanged ? 2 : costs_[k][At(k, x >> k, y >> k)];
  }
  // The least that deciding the block of `side` (4, 8 or 16) between its cost, a copy
  // (only where the block lies inside the frame and costs more than two bits and the copy
  // floor) and its quarters decided alike can give: its cost, the copy floor or one bit and
  // its quarters' floors, whichever is least. Blocks of two bits or less, and blocks
  // outside the frame, keep their cost.
  int Floor(int x, int y, int side) {
    if (x >= width_ || y >= height_) return outside_cost_;
    const int k = Level(side);
    const std::uint8_t state = Region(x, y);
    return state == kUnchanged ? 2 : floors_[k][At(k, x >> k, y >> k)];
  }

  static constexpr int kLevels = 4;
  static constexpr int kRegion = 1 << kLevels;

 private:
  static constexpr std::uint8_t kNotMade = 0;
  static constexpr std::uint8_t kMade = 1;
  static constexpr std::uint8_t kUnchanged = 2;  // every block of the region stays
  void MakeRegion(int region_column, int region_row, std::uint8_t& state);
  // A region wholly inside the frame, every level in vector lanes.
  void MakeWholeRegion(int region_column, int region_row);
  // Any region, block by block.
  void MakeRegionByBlocks(int region_column, int region_row);
  std::size_t At(int k, int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_[k]) +
           static_cast<std::size_t>(column);
  }
  // The level of blocks of `side` (2 to 16; a smaller side is taken as 2, a larger as 16).
  static int Level(int side) {
    return std::clamp(std::countr_zero(static_cast<unsigned>(side)), 1, kLevels);
  }
  // The state of the region around (x, y), made first if it was not.
  std::uint8_t Region(int x, int y) {
    const int region_column = x >> kLevels;
    const int region_row = y >> kLevels;
    std::uint8_t& state = regions_[At(kLevels, region_column, region_row)];
    if (state == kNotMade) MakeRegion(region_column, region_row, state);
    return state;
  }

  int width_;
  int height_;
  const std::uint8_t* target_ = nullptr;
  const std::uint8_t* picture_ = nullptr;
  TreeRules rules_;
  int copy_floor_ = 1 << 14;
  std::vector<std::uint8_t> regions_;  // per 16 × 16 region: kNotMade, kMade or kUnchanged
  int outside_cost_ = 2;
  int columns_[kLevels + 1] = {};
  int rows_[kLevels + 1] = {};
  // Per level of blocks of side 2^k: cost and floor (levels 2-4), and while a region is
  // made block by block, each block's one wanted index (-1 mixed, -2 no pixel in the
  // frame) and whether it stays.
  std::vector<std::int16_t> costs_[kLevels + 1];
  std::vector<std::int16_t> floors_[kLevels + 1];
  std::vector<std::int16_t> colours_[kLevels + 1];
  std::vector<std::uint8_t> unchanged_[kLevels + 1];
};

}  // namespace velmora::encoder
