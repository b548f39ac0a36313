#include "encoder/tree_cost_map.h"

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
}

void TreeCostMap::Build(const std::uint8_t* target, const std::uint8_t* picture,
                        const TreeRules& rules) {
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  const int leaf = (rules.all_coded ? 1 : 2) + kEstimatedColourBits;
  const int mask_bits = rules.format_version >= 2 && !rules.all_coded ? 4 : 0;
  const int flag_bits = rules.format_version < 2 ? 1 : 0;
  const bool paint_all = rules.all_coded || rules.paint_everything;
  outside_cost_ = rules.all_coded ? 1 + 3 : 2;
  const int w = width_;
  // 2 × 2 blocks: four pixels, or those of them inside the frame.
  for (int row = 0; row < rows_[1]; ++row) {
    const int y0 = 2 * row;
    Node* out = levels_[1].data() + static_cast<std::ptrdiff_t>(row) * columns_[1];
    // Blocks with all four pixels in the frame, without the bounds.
    const int whole = y0 + 1 < height_ ? w / 2 : 0;
    const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y0) * w;
    const std::uint8_t* p = picture + static_cast<std::ptrdiff_t>(y0) * w;
    const int split = 1 + mask_bits + 4 * flag_bits + (paint_all ? 4 * kEstimatedColourBits : 0);
    for (int column = 0; column < whole; ++column, t += 2, p += 2) {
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
    for (int column = whole; column < columns_[1]; ++column) {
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
    for (int row = 0; row < rows_[k]; ++row) {
      Node* out = levels_[k].data() + static_cast<std::ptrdiff_t>(row) * columns_[k];
      for (int column = 0; column < columns_[k]; ++column) {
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
}

int TreeCostMap::Cost(int x, int y, int side) const {
  if (x >= width_ || y >= height_) return outside_cost_;
  int k = 1;
  while ((2 << k) <= side && k < kLevels) ++k;
  return levels_[k][static_cast<std::size_t>(y >> k) * static_cast<std::size_t>(columns_[k]) +
                    static_cast<std::size_t>(x >> k)]
      .cost;
}

}  // namespace velmora::encoder
