#include "encoder/tree_cost_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoder/block_lanes.h"

namespace velmora::encoder {
namespace {

int MergeColour(int a, int b) {
  if (a == -2) return b;
  if (b == -2) return a;
  return a == b ? a : -1;
}

}  // namespace

TreeCostMap::TreeCostMap(int width, int height) : width_(width), height_(height) {
  for (int k = 1; k <= kLevels; ++k) {
    const int side = 1 << k;
    columns_[k] = (width + side - 1) / side;
    rows_[k] = (height + side - 1) / side;
    levels_[k].resize(static_cast<std::size_t>(columns_[k]) * static_cast<std::size_t>(rows_[k]));
  }
  regions_.resize(static_cast<std::size_t>(columns_[kLevels]) *
                  static_cast<std::size_t>(rows_[kLevels]));
}

void TreeCostMap::Build(const std::uint8_t* target, const std::uint8_t* picture,
                        const TreeRules& rules) {
  target_ = target;
  picture_ = picture;
  rules_ = rules;
  outside_cost_ = rules.all_coded ? 1 + 3 : 2;
  std::fill(regions_.begin(), regions_.end(), kNotMade);
}

// The blocks of one 16 × 16 region, made when the region is first asked about: most
// regions of a frame that mostly stays are left alone whole, which a row compare shows.
void TreeCostMap::MakeRegion(int region_column, int region_row, std::uint8_t& state) {
  const TreeRules& rules = rules_;
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  const int w = width_;
  const int x_start = region_column * kRegion;
  const int y_start = region_row * kRegion;
  if (may_leave && x_start + kRegion <= w && y_start + kRegion <= height_) {
    bool same = true;
    for (int y = y_start; y < y_start + kRegion && same; ++y) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * w + x_start;
      same = std::memcmp(target_ + at, picture_ + at, kRegion) == 0;
    }
    if (same) {
      state = kUnchanged;
      return;
    }
  }
  const int leaf = (rules.all_coded ? 1 : 2) + kEstimatedColourBits;
  const int mask_bits = rules.format_version >= 2 && !rules.all_coded ? 4 : 0;
  const int flag_bits = rules.format_version < 2 ? 1 : 0;
  const bool paint_all = rules.all_coded || rules.paint_everything;
  const std::uint8_t* target = target_;
  const std::uint8_t* picture = picture_;
  // 2 × 2 blocks: four pixels, or those of them inside the frame.
  const int column_end = std::min(columns_[1], (x_start + kRegion) / 2);
  for (int row = y_start / 2; row < std::min(rows_[1], (y_start + kRegion) / 2); ++row) {
    const int y0 = 2 * row;
    Node* out = levels_[1].data() + static_cast<std::ptrdiff_t>(row) * columns_[1];
    // Blocks with all four pixels in the frame, without the bounds.
    const int whole = y0 + 1 < height_ ? std::min(column_end, w / 2) : x_start / 2;
    const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y0) * w + x_start;
    const std::uint8_t* p = picture + static_cast<std::ptrdiff_t>(y0) * w + x_start;
    const int split = 1 + mask_bits + 4 * flag_bits + (paint_all ? 4 * kEstimatedColourBits : 0);
    int first = x_start / 2;  // of the blocks left to the plain loop
    if (kBlockLanes && whole - first == kRegion / 2) {
      // The region's eight blocks of the row at once.
      const BlockLanes lanes = MeasureBlocks(t, p, w);
      const Lanes16 unchanged = UnchangedLanes(lanes);
      const Lanes16 cost =
          BlockCosts(lanes, may_leave, paint_all, leaf, split, kEstimatedColourBits);
      const Lanes16 colour = ColourOrMixed(lanes);
      for (int i = 0; i < kRegion / 2; ++i) {
        Node& node = out[first + i];
        node.unchanged = unchanged[i] != 0;
        node.colour = static_cast<std::int16_t>(colour[i]);
        node.cost = static_cast<std::int16_t>(cost[i]);
      }
      first = whole;
    }
    for (int column = first; column < whole; ++column, t += 2, p += 2) {
      const int a = t[0];
      const int fits = (a == p[0]) + (t[1] == p[1]) + (t[w] == p[w]) + (t[w + 1] == p[w + 1]);
      const bool one = a == t[1] && a == t[w] && a == t[w + 1];
      Node& node = out[column];
      node.unchanged = fits == 4;
      node.colour = static_cast<std::int16_t>(one ? a : -1);
      node.cost = static_cast<std::int16_t>(
          may_leave && fits == 4 ? 2
          : one                  ? leaf
                                 : split + (paint_all ? 0 : (4 - fits) * kEstimatedColourBits));
    }
    for (int column = std::max(whole, x_start / 2); column < column_end; ++column) {
      const int x0 = 2 * column;
      bool unchanged = true;
      int colour = -2;
      int bits = 1 + mask_bits;
      for (int i = 0; i < 4; ++i) {
        const int x = x0 + (i & 1);
        const int y = y0 + (i >> 1);
        bits += flag_bits;
        if (x >= w || y >= height_) {
          if (rules.all_coded) bits += 3;
          continue;
        }
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * w + x;
        const int wanted = target[at];
        const bool fits = wanted == picture[at];
        unchanged = unchanged && fits;
        colour = MergeColour(colour, wanted);
        if (paint_all || !fits) bits += kEstimatedColourBits;
      }
      Node& node = out[column];
      node.unchanged = unchanged;
      node.colour = static_cast<std::int16_t>(colour);
      node.cost = static_cast<std::int16_t>(may_leave && unchanged ? 2 : colour >= 0 ? leaf : bits);
    }
  }
  for (int k = 2; k <= kLevels; ++k) {
    const Node* lower = levels_[k - 1].data();
    const int lower_columns = columns_[k - 1];
    const int lower_rows = rows_[k - 1];
    const int per_region = kRegion >> k;
    for (int row = region_row * per_region; row < std::min(rows_[k], (region_row + 1) * per_region);
         ++row) {
      Node* out = levels_[k].data() + static_cast<std::ptrdiff_t>(row) * columns_[k];
      for (int column = region_column * per_region;
           column < std::min(columns_[k], (region_column + 1) * per_region); ++column) {
        int cost = 1;
        bool unchanged = true;
        int colour = -2;
        for (int i = 0; i < 4; ++i) {
          const int c = 2 * column + (i & 1);
          const int r = 2 * row + (i >> 1);
          if (c >= lower_columns || r >= lower_rows) {
            cost += outside_cost_;
            continue;
          }
          const Node& part = lower[static_cast<std::ptrdiff_t>(r) * lower_columns + c];
          cost += part.cost;
          unchanged = unchanged && part.unchanged;
          colour = MergeColour(colour, part.colour);
        }
        Node& node = out[column];
        node.unchanged = unchanged;
        node.colour = static_cast<std::int16_t>(colour);
        node.cost = static_cast<std::int16_t>(may_leave && unchanged ? 2
                                              : colour >= 0          ? leaf
                                                                     : cost);
      }
    }
  }
  state = kMade;
}

int TreeCostMap::Cost(int x, int y, int side) {
  if (x >= width_ || y >= height_) return outside_cost_;
  const int region_column = x / kRegion;
  const int region_row = y / kRegion;
  std::uint8_t& state =
      regions_[static_cast<std::size_t>(region_row) * static_cast<std::size_t>(columns_[kLevels]) +
               static_cast<std::size_t>(region_column)];
  if (state == kNotMade) MakeRegion(region_column, region_row, state);
  if (state == kUnchanged) return 2;
  int k = 1;
  while ((2 << k) <= side && k < kLevels) ++k;
  return levels_[k][static_cast<std::size_t>(y >> k) * static_cast<std::size_t>(columns_[k]) +
                    static_cast<std::size_t>(x >> k)]
      .cost;
}

}  // namespace velmora::encoder
