#include "encoder/image_tree_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoder/block_lanes.h"

namespace velmora::encoder {
namespace {

constexpr std::uint16_t kUnchanged = 0x8000;
constexpr std::uint16_t kMixed = 0x100;
constexpr std::uint16_t kColourBits = 0x1FF;

// The summaries of the 2×2 blocks of two whole rows, eight blocks (16 pixels) at a time
// while they fit. Returns the column the plain loop goes on from.
int SummariesInLanes(const std::uint8_t* t, const std::uint8_t* p, std::ptrdiff_t w, int columns,
                     std::uint16_t* out) {
  int column = 0;
  for (; 2 * column + 16 <= 2 * columns && 2 * column + 16 <= w; column += 8) {
    const std::ptrdiff_t x = 2 * column;
    const BlockLanes lanes = MeasureBlocks(t + x, p + x, w);
    const Lanes16 unchanged = UnchangedLanes(lanes);
    const Lanes16 summary =
        (lanes.colour & lanes.one) | (kMixed & ~lanes.one) | (unchanged & kUnchanged);
    std::memcpy(out + column, &summary, sizeof summary);
  }
  return column;
}

// The summaries of a level from two rows of the level below, eight at a time from 16 of
// each row while they last (see BuildSummaries). Returns the column the plain loop goes on
// from.
int MergeSummaries(const std::uint16_t* top, const std::uint16_t* bottom, int lower_columns,
                   std::uint16_t* out) {
  int column = 0;
  for (; 2 * column + 16 <= lower_columns; column += 8) {
    Lanes16 rows[4];
    std::memcpy(rows, top + 2 * column, 2 * sizeof(Lanes16));
    std::memcpy(rows + 2, bottom + 2 * column, 2 * sizeof(Lanes16));
    const Lanes16 a = __builtin_shufflevector(rows[0], rows[1], 0, 2, 4, 6, 8, 10, 12, 14);
    const Lanes16 b = __builtin_shufflevector(rows[0], rows[1], 1, 3, 5, 7, 9, 11, 13, 15);
    const Lanes16 c = __builtin_shufflevector(rows[2], rows[3], 0, 2, 4, 6, 8, 10, 12, 14);
    const Lanes16 d = __builtin_shufflevector(rows[2], rows[3], 1, 3, 5, 7, 9, 11, 13, 15);
    const Lanes16 one = std::bit_cast<Lanes16>((((a ^ b) | (a ^ c) | (a ^ d)) & kColourBits) == 0);
    const Lanes16 summary =
        (one & (a & kColourBits)) | (~one & kMixed) | (a & b & c & d & kUnchanged);
    std::memcpy(out + column, &summary, sizeof summary);
  }
  return column;
}

// The pixels of a frame seen through the rules of one tree: what is wanted and what the
// frame would show (picture[i + offset] for pixel i).
struct View {
  const std::uint8_t* target;
  const std::uint8_t* picture;
  std::ptrdiff_t offset;
  int width;
  int height;
  const NearColours* near;

  std::ptrdiff_t At(int x, int y) const { return static_cast<std::ptrdiff_t>(y) * width + x; }
  bool Fits(int wanted, int shown) const { return near ? (*near)(wanted, shown) : wanted == shown; }
};

// True when every pixel of the rectangle already shows what is wanted (or something near).
bool Unchanged(const View& v, int x0, int y0, int x1, int y1) {
  const std::size_t run = static_cast<std::size_t>(x1 - x0);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* t = v.target + v.At(x0, y);
    const std::uint8_t* p = v.picture + v.At(x0, y) + v.offset;
    if (v.near == nullptr || v.near->exact()) {
      if (std::memcmp(t, p, run) != 0) return false;
      continue;
    }
    for (std::size_t i = 0; i < run; ++i) {
      if (!(*v.near)(t[i], p[i])) return false;
    }
  }
  return true;
}

bool AllFit(const View& v, int x0, int y0, int x1, int y1, int colour) {
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* t = v.target + v.At(x0, y);
    for (int x = 0; x < x1 - x0; ++x) {
      if (!v.Fits(t[x], colour)) return false;
    }
  }
  return true;
}

// A single index that can paint the whole rectangle, or -1. Exact coding needs every
// wanted index to be the same; near coding tries the recent colours first (their codes are
// shortest), then a few of the wanted indices.
int OneColour(const View& v, int x0, int y0, int x1, int y1, const int* recent) {
  const int first = v.target[v.At(x0, y0)];
  if (v.near == nullptr || v.near->exact()) {
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* t = v.target + v.At(x0, y);
      for (int x = 0; x < x1 - x0; ++x) {
        if (t[x] != first) return -1;
      }
    }
    return first;
  }
  const int candidates[3] = {first, v.target[v.At((x0 + x1) / 2, (y0 + y1) / 2)],
                             v.target[v.At(x1 - 1, y1 - 1)]};
  // A wanted colour first when a recent slot holds it (short and exact where it is
  // wanted), then any wanted colour, and only then a recent colour that is merely near:
  // what a frame shows strays less from its picture, so later frames find more copies.
  if (recent != nullptr) {
    for (int c : candidates) {
      for (int slot = 0; slot < 4; ++slot) {
        if (recent[slot] == c && AllFit(v, x0, y0, x1, y1, c)) return c;
      }
    }
  }
  for (int c : candidates) {
    if (AllFit(v, x0, y0, x1, y1, c)) return c;
  }
  if (recent != nullptr) {
    for (int slot = 0; slot < 4; ++slot) {
      if (recent[slot] >= 0 && AllFit(v, x0, y0, x1, y1, recent[slot])) return recent[slot];
    }
  }
  return -1;
}

int EstimateNode(const View& v, const TreeRules& rules, int x0, int y0, int side) {
  const int leaf_head = rules.all_coded ? 1 : 2;
  if (x0 >= v.width || y0 >= v.height) return rules.all_coded ? 1 + 3 : 2;
  const int x1 = std::min(x0 + side, v.width);
  const int y1 = std::min(y0 + side, v.height);
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  if (may_leave && Unchanged(v, x0, y0, x1, y1)) return 2;
  if (side == 1 || OneColour(v, x0, y0, x1, y1, nullptr) >= 0) {
    return leaf_head + kEstimatedColourBits;
  }
  if (side == 2) {
    int bits = 1 + (rules.format_version >= 2 && !rules.all_coded ? 4 : 0);
    for (int i = 0; i < 4; ++i) {
      const int x = x0 + (i & 1);
      const int y = y0 + (i >> 1);
      const bool inside = x < v.width && y < v.height;
      bool coded = rules.all_coded ||
                   (inside && (rules.paint_everything ||
                               !v.Fits(v.target[v.At(x, y)], v.picture[v.At(x, y) + v.offset])));
      if (rules.format_version < 2) bits += 1;
      if (coded) bits += inside ? kEstimatedColourBits : 3;
    }
    return bits;
  }
  const int half = side / 2;
  return 1 + EstimateNode(v, rules, x0, y0, half) + EstimateNode(v, rules, x0 + half, y0, half) +
         EstimateNode(v, rules, x0, y0 + half, half) +
         EstimateNode(v, rules, x0 + half, y0 + half, half);
}

// Exact coding, in one pass over the pixels: a block's cost, whether it already shows what
// is wanted, and the one index it wants (-1 mixed, -2 no pixel inside the frame), each
// block from its quarters.
struct NodeEstimate {
  int cost;
  bool unchanged;
  int colour;
};

int MergeColour(int a, int b) {
  if (a == -2) return b;
  if (b == -2) return a;
  return a == b ? a : -1;
}

NodeEstimate EstimateExact(const View& v, const TreeRules& rules, int x0, int y0, int side,
                           SubBlockCosts* memo);

NodeEstimate EstimateExactNode(const View& v, const TreeRules& rules, int x0, int y0, int side,
                               SubBlockCosts* memo) {
  if (x0 >= v.width || y0 >= v.height) return {rules.all_coded ? 1 + 3 : 2, true, -2};
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  const int leaf = (rules.all_coded ? 1 : 2) + kEstimatedColourBits;
  if (side == 2 && x0 + 1 < v.width && y0 + 1 < v.height) {
    // All four pixels inside the frame: the common case, without the bounds.
    const std::uint8_t* t = v.target + v.At(x0, y0);
    const std::uint8_t* p = t - v.target + v.picture + v.offset;
    const std::ptrdiff_t w = v.width;
    const bool fits[4] = {t[0] == p[0], t[1] == p[1], t[w] == p[w], t[w + 1] == p[w + 1]};
    const bool unchanged = fits[0] && fits[1] && fits[2] && fits[3];
    const int colour = t[0] == t[1] && t[0] == t[w] && t[0] == t[w + 1] ? t[0] : -1;
    if (may_leave && unchanged) return {2, true, colour};
    if (colour >= 0) return {leaf, unchanged, colour};
    int bits = 1 + (rules.format_version >= 2 && !rules.all_coded ? 4 : 0);
    for (bool fit : fits) {
      if (rules.format_version < 2) bits += 1;
      if (rules.all_coded || rules.paint_everything || !fit) bits += kEstimatedColourBits;
    }
    return {bits, unchanged, colour};
  }
  if (side <= 2) {
    bool unchanged = true;
    int colour = -2;
    bool fits[4] = {true, true, true, true};
    bool inside[4] = {false, false, false, false};
    for (int i = 0; i < side * side; ++i) {
      const int x = x0 + (i % side);
      const int y = y0 + (i / side);
      if (x >= v.width || y >= v.height) continue;
      const std::ptrdiff_t at = v.At(x, y);
      const int wanted = v.target[at];
      inside[i] = true;
      fits[i] = wanted == v.picture[at + v.offset];
      unchanged = unchanged && fits[i];
      colour = MergeColour(colour, wanted);
    }
    if (may_leave && unchanged) return {2, true, colour};
    if (side == 1 || colour >= 0) return {leaf, unchanged, colour};
    int bits = 1 + (rules.format_version >= 2 && !rules.all_coded ? 4 : 0);
    for (int i = 0; i < 4; ++i) {
      if (rules.format_version < 2) bits += 1;
      if (rules.all_coded || (inside[i] && (rules.paint_everything || !fits[i]))) {
        bits += inside[i] ? kEstimatedColourBits : 3;
      }
    }
    return {bits, unchanged, colour};
  }
  const int half = side / 2;
  const NodeEstimate parts[4] = {EstimateExact(v, rules, x0, y0, half, memo),
                                 EstimateExact(v, rules, x0 + half, y0, half, memo),
                                 EstimateExact(v, rules, x0, y0 + half, half, memo),
                                 EstimateExact(v, rules, x0 + half, y0 + half, half, memo)};
  NodeEstimate node{1, true, -2};
  for (const NodeEstimate& part : parts) {
    node.cost += part.cost;
    node.unchanged = node.unchanged && part.unchanged;
    node.colour = MergeColour(node.colour, part.colour);
  }
  if (may_leave && node.unchanged) {
    node.cost = 2;
  } else if (node.colour >= 0) {
    node.cost = leaf;
  }
  return node;
}

// Writes `cost` for every recorded sub-block that lies in the block (x0, y0, side).
void RecordInside(SubBlockCosts* memo, int x0, int y0, int side, int cost) {
  if (memo == nullptr) return;
  for (int level = 2; level <= 4; level *= 2) {
    const int sub = memo->side / level;
    if (sub > side || sub == 0) continue;
    for (int y = y0; y < y0 + side; y += sub) {
      for (int x = x0; x < x0 + side; x += sub) {
        const int at = (y - memo->y0) / sub * level + (x - memo->x0) / sub;
        (level == 2 ? memo->quarters : memo->sixteenths)[at] = cost;
      }
    }
  }
}

// A block that already shows what is wanted, found with whole-row compares (the common case
// in a frame that mostly stays): true with its one wanted index, or -1.
bool UnchangedBlock(const View& v, int x0, int y0, int side, int& colour) {
  const std::uint8_t* t = v.target + v.At(x0, y0);
  const std::uint8_t* p = v.picture + v.At(x0, y0) + v.offset;
  const std::size_t run = static_cast<std::size_t>(side);
  for (int row = 0; row < side; ++row) {
    if (std::memcmp(t + row * v.width, p + row * v.width, run) != 0) return false;
  }
  colour = t[0];
  for (int row = 0; row < side && colour >= 0; ++row) {
    const std::uint8_t* r = t + row * v.width;
    for (std::size_t i = 0; i < run; ++i) {
      if (r[i] != t[0]) {
        colour = -1;
        break;
      }
    }
  }
  return true;
}

NodeEstimate EstimateExact(const View& v, const TreeRules& rules, int x0, int y0, int side,
                           SubBlockCosts* memo) {
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  int colour = -1;
  if (may_leave && side >= 4 && x0 + side <= v.width && y0 + side <= v.height &&
      UnchangedBlock(v, x0, y0, side, colour)) {
    RecordInside(memo, x0, y0, side, 2);
    return {2, true, colour};
  }
  const NodeEstimate node = EstimateExactNode(v, rules, x0, y0, side, memo);
  if (memo != nullptr && side * 2 == memo->side) {
    memo->quarters[(y0 - memo->y0) / side * 2 + (x0 - memo->x0) / side] = node.cost;
  } else if (memo != nullptr && side * 4 == memo->side) {
    memo->sixteenths[(y0 - memo->y0) / side * 4 + (x0 - memo->x0) / side] = node.cost;
  }
  return node;
}

// Exact coding of a block of 4, 8 or 16 pixels wholly inside the frame: the same costs
// as EstimateExact, bottom-up from its 2 × 2 blocks in vector lanes, a row of them at a time.
template <int kSide>
int EstimateInsideBlock(const View& v, const TreeRules& rules, int x0, int y0,
                        SubBlockCosts* memo) {
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  const bool paint_all = rules.all_coded || rules.paint_everything;
  const int leaf = (rules.all_coded ? 1 : 2) + kEstimatedColourBits;
  const int split = 1 + (rules.format_version >= 2 && !rules.all_coded ? 4 : 0) +
                    (rules.format_version < 2 ? 4 : 0) + (paint_all ? 4 * kEstimatedColourBits : 0);
  const std::ptrdiff_t w = v.width;
  constexpr int kRows = kSide / 2;
  TreeLanes level[static_cast<std::size_t>(kRows)];
  for (int row = 0; row < kRows; ++row) {
    const std::ptrdiff_t at = v.At(x0, y0 + 2 * row);
    level[row] = LeafLanes(MeasureBlocks<kSide>(v.target + at, v.picture + at + v.offset, w),
                           may_leave, paint_all, leaf, split, kEstimatedColourBits);
  }
  // The level of two rows of two blocks is the quarters', that of four rows of four the
  // sixteenths'.
  const auto record = [](const TreeLanes* rows, int side, int* costs) {
    for (int r = 0; r < side; ++r) {
      for (int c = 0; c < side; ++c) costs[r * side + c] = rows[r].cost[c];
    }
  };
  for (int rows = kRows;; rows /= 2) {
    if (rows < kRows) {
      for (int row = 0; row < rows; ++row) {
        level[row] = MergeTreeRows(level[2 * row], level[2 * row + 1], may_leave, leaf, 0);
      }
    }
    if (memo != nullptr && rows == 4) record(level, 4, memo->sixteenths);
    if (memo != nullptr && rows == 2) record(level, 2, memo->quarters);
    if (rows == 1) break;
  }
  return level[0].cost[0];
}

}  // namespace

int TreeSizeExponent(int width, int height) {
  const int side = std::max(width, height);
  if (side <= 1) return 0;
  int n = 1;
  while ((1 << n) < side) ++n;
  return n;
}

ImageTreeCoder::ImageTreeCoder(int width, int height)
    : width_(width), height_(height), levels_(TreeSizeExponent(width, height)) {
  std::size_t total = 0;
  level_start_.assign(static_cast<std::size_t>(levels_) + 1, 0);
  level_columns_.assign(static_cast<std::size_t>(levels_) + 1, 0);
  level_rows_.assign(static_cast<std::size_t>(levels_) + 1, 0);
  for (int k = 1; k <= levels_; ++k) {
    const int side = 1 << k;
    const auto at = static_cast<std::size_t>(k);
    level_columns_[at] = (width + side - 1) / side;
    level_rows_[at] = (height + side - 1) / side;
    level_start_[at] = total;
    total +=
        static_cast<std::size_t>(level_columns_[at]) * static_cast<std::size_t>(level_rows_[at]);
  }
  summaries_.resize(total);
}

// Level 1 from the pixels, every other level from the one below. A block at the frame's
// right or bottom edge reads its last column or row twice, which changes neither answer.
void ImageTreeCoder::BuildSummaries() {
  if (levels_ < 1) return;
  const int w = width_;
  const int h = height_;
  std::uint16_t* level = summaries_.data();
  const int columns = level_columns_[1];
  for (int row = 0; row < level_rows_[1]; ++row) {
    const int y = 2 * row;
    const std::ptrdiff_t below = y + 1 < h ? w : 0;
    const std::uint8_t* t = target_ + static_cast<std::ptrdiff_t>(y) * w;
    const std::uint8_t* p = picture_ + static_cast<std::ptrdiff_t>(y) * w;
    std::uint16_t* out = level + static_cast<std::ptrdiff_t>(row) * columns;
    int column = 0;
    if constexpr (kBlockLanes) {
      if (below != 0) column = SummariesInLanes(t, p, w, columns, out);
    }
    for (; column < columns; ++column) {
      const int x = 2 * column;
      const int right = x + 1 < w ? 1 : 0;
      const int a = t[x];
      const int b = t[x + right];
      const int c = t[x + below];
      const int d = t[x + below + right];
      const bool unchanged =
          a == p[x] && b == p[x + right] && c == p[x + below] && d == p[x + below + right];
      const bool one = a == b && a == c && a == d;
      out[column] = static_cast<std::uint16_t>((one ? a : kMixed) | (unchanged ? kUnchanged : 0));
    }
  }
  for (int k = 2; k <= levels_; ++k) {
    const auto at = static_cast<std::size_t>(k);
    const std::uint16_t* lower = summaries_.data() + level_start_[at - 1];
    const int lower_columns = level_columns_[at - 1];
    const int lower_rows = level_rows_[at - 1];
    std::uint16_t* upper = summaries_.data() + level_start_[at];
    for (int row = 0; row < level_rows_[at]; ++row) {
      const std::uint16_t* top = lower + static_cast<std::ptrdiff_t>(2 * row) * lower_columns;
      const std::uint16_t* bottom = 2 * row + 1 < lower_rows ? top + lower_columns : top;
      std::uint16_t* out = upper + static_cast<std::ptrdiff_t>(row) * level_columns_[at];
      int column = 0;
      if constexpr (kBlockLanes) column = MergeSummaries(top, bottom, lower_columns, out);
      for (; column < level_columns_[at]; ++column) {
        const int x = 2 * column;
        const int right = x + 1 < lower_columns ? 1 : 0;
        const unsigned a = top[x];
        const unsigned b = top[x + right];
        const unsigned c = bottom[x];
        const unsigned d = bottom[x + right];
        const unsigned unchanged = a & b & c & d & kUnchanged;
        const bool one = (((a ^ b) | (a ^ c) | (a ^ d)) & kColourBits) == 0;
        out[column] = static_cast<std::uint16_t>((one ? (a & kColourBits) : kMixed) | unchanged);
      }
    }
  }
}

void ImageTreeCoder::ExactNode(int level, int column, int row) {
  const auto at = static_cast<std::size_t>(level);
  if (column >= level_columns_[at] || row >= level_rows_[at]) {
    // Wholly outside the frame: the cheapest leaf; its paint is clipped away.
    out_->PutBits(rules_.all_coded ? 0x8u : 0x2u, rules_.all_coded ? 4 : 2);  // 1 000 or 1 0
    return;
  }
  const unsigned summary =
      summaries_[level_start_[at] +
                 static_cast<std::size_t>(row) * static_cast<std::size_t>(level_columns_[at]) +
                 static_cast<std::size_t>(column)];
  const bool may_leave = !rules_.all_coded && !rules_.paint_everything;
  if (may_leave && (summary & kUnchanged) != 0) {
    out_->PutBits(0x2u, 2);  // leaf, not coded
    return;
  }
  const int side = 1 << level;
  const int x0 = column * side;
  const int y0 = row * side;
  const unsigned colour = summary & kColourBits;
  if (colour != kMixed) {
    if (rules_.all_coded) {
      out_->PutBit(true);
    } else {
      out_->PutBits(0x3u, 2);  // leaf, coded
    }
    PutColour(static_cast<int>(colour));
    Fill(x0, y0, std::min(x0 + side, width_), std::min(y0 + side, height_),
         static_cast<int>(colour));
    return;
  }
  out_->PutBit(false);
  if (level == 1) {
    Pixels2x2(x0, y0);
    return;
  }
  ExactNode(level - 1, 2 * column, 2 * row);
  ExactNode(level - 1, 2 * column + 1, 2 * row);
  ExactNode(level - 1, 2 * column, 2 * row + 1);
  ExactNode(level - 1, 2 * column + 1, 2 * row + 1);
}

int ImageTreeCoder::EstimateBits(const std::uint8_t* target, const std::uint8_t* picture,
                                 std::ptrdiff_t offset, int x0, int y0, int side,
                                 const TreeRules& rules, SubBlockCosts* memo) const {
  const View v{target, picture, offset, width_, height_, rules.near};
  if (rules.near == nullptr || rules.near->exact()) {
    if (memo != nullptr) *memo = SubBlockCosts{x0, y0, side, {}, {}};
    if (kBlockLanes && (side == 4 || side == 8 || side == 16) && x0 + side <= width_ &&
        y0 + side <= height_) {
      if (side == 16) return EstimateInsideBlock<16>(v, rules, x0, y0, memo);
      if (side == 8) return EstimateInsideBlock<8>(v, rules, x0, y0, memo);
      return EstimateInsideBlock<4>(v, rules, x0, y0, memo);
    }
    return EstimateExact(v, rules, x0, y0, side, memo).cost;
  }
  if (memo != nullptr) memo->side = 0;
  return EstimateNode(v, rules, x0, y0, side);
}

void ImageTreeCoder::Write(BitPacker& out, const std::uint8_t* target, std::uint8_t* picture,
                           const TreeRules& rules) {
  out_ = &out;
  target_ = target;
  picture_ = picture;
  rules_ = rules;
  exact_ = rules.near == nullptr || rules.near->exact();
  for (int& slot : recent_) slot = -1;
  recent_lanes_ = ~std::uint64_t{0};
  const int n = TreeSizeExponent(width_, height_);
  out.PutByte(0);
  out.PutByte(static_cast<std::uint8_t>(n));
  if (n >= 1 && (rules.near == nullptr || rules.near->exact())) {
    BuildSummaries();
    ExactNode(n, 0, 0);
  } else {
    Node(0, 0, 1 << n);
  }
  out.AlignToByte();
  out_ = nullptr;
}

void ImageTreeCoder::PutColour(int value) {
  // The slot holding the value: its 16-bit lane of recent_lanes_ turns zero, and of the
  // lanes flagged the lowest is always a true one.
  constexpr std::uint64_t kLaneOnes = 0x0001000100010001ull;
  constexpr std::uint64_t kLaneTops = 0x8000800080008000ull;
  const std::uint64_t x = recent_lanes_ ^ (kLaneOnes * static_cast<std::uint64_t>(value));
  const std::uint64_t zero = (x - kLaneOnes) & ~x & kLaneTops;
  if (zero != 0) {
    // 0, then the slot number.
    out_->PutBits(static_cast<std::uint32_t>(std::countr_zero(zero) / 16), 3);
    return;
  }
  out_->PutBits(0x100u | static_cast<std::uint32_t>(value), 9);
  recent_lanes_ = (recent_lanes_ << 16) | static_cast<std::uint64_t>(value);
  recent_[3] = recent_[2];
  recent_[2] = recent_[1];
  recent_[1] = recent_[0];
  recent_[0] = value;
}

// The index to paint one pixel with: a recent colour that fits, else the wanted one.
int ImageTreeCoder::PixelColour(int wanted) const {
  if (rules_.near != nullptr && !rules_.near->exact()) {
    for (int slot = 0; slot < 4; ++slot) {
      if (recent_[slot] >= 0 && (*rules_.near)(wanted, recent_[slot])) return recent_[slot];
    }
  }
  return wanted;
}

void ImageTreeCoder::Fill(int x0, int y0, int x1, int y1, int value) {
  for (int y = y0; y < y1; ++y) {
    std::memset(picture_ + static_cast<std::ptrdiff_t>(y) * width_ + x0, value,
                static_cast<std::size_t>(x1 - x0));
  }
}

void ImageTreeCoder::Node(int x0, int y0, int side) {
  if (x0 >= width_ || y0 >= height_) {
    // Wholly outside the frame: the cheapest leaf; its paint is clipped away.
    out_->PutBit(true);
    if (rules_.all_coded) {
      out_->PutBits(0, 3);
    } else {
      out_->PutBit(false);
    }
    return;
  }
  const int x1 = std::min(x0 + side, width_);
  const int y1 = std::min(y0 + side, height_);
  const View v{target_, picture_, 0, width_, height_, rules_.near};
  const bool may_leave = !rules_.all_coded && !rules_.paint_everything;
  if (may_leave && Unchanged(v, x0, y0, x1, y1)) {
    out_->PutBit(true);
    out_->PutBit(false);
    return;
  }
  int colour = OneColour(v, x0, y0, x1, y1, recent_);
  if (side == 1 && colour < 0) colour = target_[v.At(x0, y0)];  // only in a 1×1 frame
  if (colour >= 0) {
    out_->PutBit(true);
    if (!rules_.all_coded) out_->PutBit(true);
    PutColour(colour);
    Fill(x0, y0, x1, y1, colour);
    return;
  }
  out_->PutBit(false);
  if (side == 2) {
    Pixels2x2(x0, y0);
    return;
  }
  const int half = side / 2;
  Node(x0, y0, half);
  Node(x0 + half, y0, half);
  Node(x0, y0 + half, half);
  Node(x0 + half, y0 + half, half);
}

void ImageTreeCoder::Pixels2x2(int x0, int y0) {
  if (exact_ && rules_.format_version >= 2 && x0 + 1 < width_ && y0 + 1 < height_) {
    // Exact coding, all four pixels in the frame: the common case, without the bounds.
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y0) * width_ + x0;
    const std::uint8_t* t = target_ + at;
    std::uint8_t* p = picture_ + at;
    const std::ptrdiff_t offsets[4] = {0, 1, width_, width_ + 1};
    unsigned mask = 15;
    if (!rules_.all_coded && !rules_.paint_everything) {
      mask = (t[0] != p[0] ? 8u : 0u) | (t[1] != p[1] ? 4u : 0u) |
             (t[width_] != p[width_] ? 2u : 0u) | (t[width_ + 1] != p[width_ + 1] ? 1u : 0u);
    }
    if (!rules_.all_coded) out_->PutBits(mask, 4);
    for (int i = 0; i < 4; ++i) {
      if ((mask & (8u >> i)) == 0) continue;
      const std::ptrdiff_t o = offsets[i];
      PutColour(t[o]);
      p[o] = t[o];
    }
    return;
  }
  bool coded[4];
  for (int i = 0; i < 4; ++i) {
    const int x = x0 + (i & 1);
    const int y = y0 + (i >> 1);
    const bool inside = x < width_ && y < height_;
    if (!inside) {
      coded[i] = rules_.all_coded;
      continue;
    }
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width_ + x;
    const bool fits = rules_.near != nullptr ? (*rules_.near)(target_[at], picture_[at])
                                             : target_[at] == picture_[at];
    coded[i] = rules_.all_coded || rules_.paint_everything || !fits;
  }
  const auto code_pixel = [&](int i) {
    const int x = x0 + (i & 1);
    const int y = y0 + (i >> 1);
    if (x >= width_ || y >= height_) {
      out_->PutBits(0, 3);  // any slot will do: the pixel is clipped away
      return;
    }
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width_ + x;
    const int colour = PixelColour(target_[at]);
    PutColour(colour);
    picture_[at] = static_cast<std::uint8_t>(colour);
  };
  if (rules_.format_version >= 2) {
    if (!rules_.all_coded) {
      out_->PutBits(
          (coded[0] ? 8u : 0u) | (coded[1] ? 4u : 0u) | (coded[2] ? 2u : 0u) | (coded[3] ? 1u : 0u),
          4);
    }
    for (int i = 0; i < 4; ++i) {
      if (coded[i]) code_pixel(i);
    }
    return;
  }
  for (int i = 0; i < 4; ++i) {
    out_->PutBit(coded[i]);
    if (coded[i]) code_pixel(i);
  }
}

}  // namespace velmora::encoder
