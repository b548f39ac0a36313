#pragma once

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

  void Build(const std::uint8_t* target, const std::uint8_t* picture, const TreeRules& rules);
  // The block of `side` (2, 4, 8 or 16) whose corner (x, y) is a multiple of it; blocks
  // wholly outside the frame cost what a leaf left alone costs.
  int Cost(int x, int y, int side);

  static constexpr int kLevels = 4;
  static constexpr int kRegion = 1 << kLevels;

 private:
  struct Node {
    std::int16_t cost = 0;
    std::int16_t colour = 0;  // the one wanted index, -1 mixed, -2 no pixel in the frame
    bool unchanged = false;
  };
  static constexpr std::uint8_t kNotMade = 0;
  static constexpr std::uint8_t kMade = 1;
  static constexpr std::uint8_t kUnchanged = 2;  // every block of the region stays
  void MakeRegion(int region_column, int region_row, std::uint8_t& state);

  int width_;
  int height_;
  const std::uint8_t* target_ = nullptr;
  const std::uint8_t* picture_ = nullptr;
  TreeRules rules_;
  std::vector<std::uint8_t> regions_;  // per 16 × 16 region: kNotMade, kMade or kUnchanged
  int outside_cost_ = 2;
  int columns_[kLevels + 1] = {};
  int rows_[kLevels + 1] = {};
  std::vector<Node> levels_[kLevels + 1];
};

}  // namespace velmora::encoder
