/*
 * Prices the aligned blocks of a frame over a base picture, a 16 × 16 region at a time and on
 * demand. Build stores its arguments and marks each region as not made; the first Cost or Floor
 * query inside a region then runs MakeRegion, which either finds the region unchanged or fills the
 * cost and floor arrays from 2 × 2 blocks up to the whole region. Since pixels are read at query
 * time, `target` and `picture` must stay valid and unaltered until the next Build.
 */
#include "encoder/tree_cost_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoder/block_lanes.h"

namespace velmora::encoder {
namespace {

// Joins the colours of two parts: -2 gives way to the other side, while -1 sticks. So (-2, 5)
// gives 5, (5, 5) gives 5, (5, 7) gives -1, and (-1, 5) stays -1.
int MergeColour(int a, int b) {
  if (a == -2) return b;
  if (b == -2) return a;
  return a == b ? a : -1;
}

}  // namespace

TreeCostMap::TreeCostMap(int width, int height) : width_(width), height_(height) {
  // Sizes round up so that blocks cut by the frame edge have entries too: a width of 20 gives 10,
  // 5, 3 and 2 columns for levels 1 to 4. Level 0 stays empty.
  for (int k = 1; k <= kLevels; ++k) {
    const int side = 1 << k;
    columns_[k] = (width + side - 1) / side;
    rows_[k] = (height + side - 1) / side;
    const std::size_t count =
        static_cast<std::size_t>(columns_[k]) * static_cast<std::size_t>(rows_[k]);
    costs_[k].resize(count);
    floors_[k].resize(count);
    colours_[k].resize(count);
    unchanged_[k].resize(count);
  }
  regions_.resize(static_cast<std::size_t>(columns_[kLevels]) *
                  static_cast<std::size_t>(rows_[kLevels]));
}

void TreeCostMap::Build(const std::uint8_t* target, const std::uint8_t* picture,
                        const TreeRules& rules, int copy_floor) {
  target_ = target;
  picture_ = picture;
  rules_ = rules;
  copy_floor_ = copy_floor;
  // Used both for queries beyond the frame and for the missing quarters of blocks at its edge, so
  // the two agree.
  outside_cost_ = rules.all_coded ? 1 + 3 : 2;
  // Costs of the previous frame stay in the level arrays; resetting the states is what keeps them
  // from being read before their region is made again.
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
  const bool whole = x_start + kRegion <= w && y_start + kRegion <= height_;
  // A region cut by the frame edge skips the row compare, which would read 16 pixels per row and
  // run past the edge.
  if (may_leave && whole) {
    bool same = true;
    for (int y = y_start; y < y_start + kRegion && same; ++y) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * w + x_start;
      same = std::memcmp(target_ + at, picture_ + at, kRegion) == 0;
    }
    if (same) {
      // The level arrays are not written here, so a reader has to look at the state first, as Cost
      // and Floor do, and answer 2 for this region.
      state = kUnchanged;
      return;
    }
  }
  // Cost and Floor cannot tell which of the two methods filled the arrays, so a change to the
  // pricing in one has to be made in the other as well.
  if (kBlockLanes && whole) {
    MakeWholeRegion(region_column, region_row);
  } else {
    MakeRegionByBlocks(region_column, region_row);
  }
  state = kMade;
}

// The region must lie wholly inside the frame: rows and blocks are taken without any bounds check.
void TreeCostMap::MakeWholeRegion(int region_column, int region_row) {
  const TreeRules& rules = rules_;
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  const bool paint_all = rules.all_coded || rules.paint_everything;
  const int leaf = (rules.all_coded ? 1 : 2) + kEstimatedColourBits;
  const int mask_bits = rules.format_version >= 2 && !rules.all_coded ? 4 : 0;
  const int flag_bits = rules.format_version < 2 ? 1 : 0;
  // The part of a split 2 × 2 block's price that is the same for all blocks. When unchanged pixels
  // may stay it is 5 in either format: 1 + 4 mask bits from version 2 on, 1 + 4 single flags
  // before it.
  const int split = 1 + mask_bits + 4 * flag_bits + (paint_all ? 4 * kEstimatedColourBits : 0);
  const std::ptrdiff_t w = width_;
  const int x_start = region_column * kRegion;
  const int y_start = region_row * kRegion;
  const auto store = [&](int k, int row, const Lanes16& lanes, std::vector<std::int16_t>& level) {
    // Only the lanes that hold blocks are copied, 8 values at level 1 down to 1 at level 4, so the
    // neighbouring region's entries stay intact.
    const int per_region = kRegion >> k;
    std::memcpy(level.data() + At(k, x_start >> k, (y_start >> k) + row), &lanes,
                static_cast<std::size_t>(per_region) * sizeof(std::int16_t));
  };
  // 2 × 2 blocks, eight of a row at once; they are never copied, so their floors only
  // keep the 4 × 4 blocks' floors from counting quarters.
  TreeLanes level[kRegion / 2];
  for (int row = 0; row < kRegion / 2; ++row) {
    const std::ptrdiff_t at = (y_start + 2 * row) * w + x_start;
    level[row] = LeafLanes(MeasureBlocks(target_ + at, picture_ + at, w), may_leave, paint_all,
                           leaf, split, kEstimatedColourBits);
    store(1, row, level[row].cost, costs_[1]);
  }
  for (int k = 2; k <= kLevels; ++k) {
    for (int row = 0; row < kRegion >> k; ++row) {
      // Merging in place works because row r reads rows 2r and 2r + 1, which no earlier step of
      // this pass has overwritten: row 1 reads 2 and 3 after row 0 was written.
      level[row] = MergeTreeRows(level[2 * row], level[2 * row + 1], may_leave, leaf, copy_floor_);
      store(k, row, level[row].cost, costs_[k]);
      store(k, row, level[row].floor, floors_[k]);
    }
  }
}

void TreeCostMap::MakeRegionByBlocks(int region_column, int region_row) {
  const TreeRules& rules = rules_;
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  const int w = width_;
  const int x_start = region_column * kRegion;
  const int y_start = region_row * kRegion;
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
    const std::size_t line = At(1, 0, row);
    for (int column = x_start / 2; column < column_end; ++column) {
      const int x0 = 2 * column;
      bool unchanged = true;
      int colour = -2;
      int bits = 1 + mask_bits;
      for (int i = 0; i < 4; ++i) {
        const int x = x0 + (i & 1);
        const int y = y0 + (i >> 1);
        bits += flag_bits;
        // A pixel outside the frame affects neither `unchanged` nor `colour`, so an edge block can
        // still be a leaf. The block's first pixel is always inside, hence `colour` is not -2
        // after the loop.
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
      const std::size_t at = line + static_cast<std::size_t>(column);
      unchanged_[1][at] = unchanged;
      colours_[1][at] = static_cast<std::int16_t>(colour);
      // The order matters: an unchanged block of one colour costs 2, not a painted leaf. `bits`
      // counts only for mixed colours.
      costs_[1][at] = static_cast<std::int16_t>(may_leave && unchanged ? 2
                                                : colour >= 0          ? leaf
                                                                       : bits);
    }
  }
  for (int k = 2; k <= kLevels; ++k) {
    const int side = 1 << k;
    const int lower_columns = columns_[k - 1];
    const int lower_rows = rows_[k - 1];
    const int per_region = kRegion >> k;
    for (int row = region_row * per_region; row < std::min(rows_[k], (region_row + 1) * per_region);
         ++row) {
      for (int column = region_column * per_region;
           column < std::min(columns_[k], (region_column + 1) * per_region); ++column) {
        // One bit for the split, then the four quarters: three unchanged ones and one of 9 bits
        // make 1 + 2 + 2 + 2 + 9 = 16.
        int cost = 1;
        int floors = 1;
        bool unchanged = true;
        int colour = -2;
        for (int i = 0; i < 4; ++i) {
          const int c = 2 * column + (i & 1);
          const int r = 2 * row + (i >> 1);
          if (c >= lower_columns || r >= lower_rows) {
            cost += outside_cost_;
            floors += outside_cost_;
            continue;
          }
          const std::size_t part = At(k - 1, c, r);
          cost += costs_[k - 1][part];
          floors += floors_[k - 1][part];
          unchanged = unchanged && unchanged_[k - 1][part] != 0;
          colour = MergeColour(colour, colours_[k - 1][part]);
        }
        const std::size_t at = At(k, column, row);
        unchanged_[k][at] = unchanged;
        colours_[k][at] = static_cast<std::int16_t>(colour);
        // The sum of the quarters stands only if the block can neither be left alone nor painted
        // in one colour.
        cost = may_leave && unchanged ? 2 : colour >= 0 ? leaf : cost;
        costs_[k][at] = static_cast<std::int16_t>(cost);
        // A copy needs the block inside the frame; 4 × 4 blocks are not split.
        int floor = cost;
        if ((column + 1) * side <= w && (row + 1) * side <= height_) {
          floor = std::min(floor, copy_floor_);
        }
        // At k = 2 `floors` was summed from level 1, whose floors are not filled in, so it must
        // not be used there. Higher up, a cost of 40, a copy floor of 12 and quarters summing to
        // 20 give 12.
        if (k > 2) floor = std::min(floor, floors);
        floors_[k][at] = static_cast<std::int16_t>(floor);
      }
    }
  }
}

}  // namespace velmora::encoder
