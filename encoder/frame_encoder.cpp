#include "encoder/frame_encoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace velmora::encoder {
namespace {

// Rough cost of one copied block beyond the tree: its vector (10 bits), its step from the
// block before it and, in B frames, the reference bit.
constexpr int kCopyOverheadBits = 20;
constexpr int kLargestCopyExponent = 4;   // 16 × 16
constexpr int kSmallestCopyExponent = 2;  // 4 × 4
constexpr int kFramesBetweenScans = 4;
constexpr std::size_t kDominantVectors = 3;  // of the last predicted frame, tried as guesses

int CopyOverhead(FrameKind kind) {
  return kCopyOverheadBits + (kind == FrameKind::kB ? 1 : 0);
}

std::size_t FrameMismatches(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i < count; ++i) differ += a[i] != b[i];
  return differ;
}

void ApplyCopy(const BlockCopy& block, int side, int width, const std::uint8_t* source,
               std::uint8_t* picture) {
  for (int row = 0; row < side; ++row) {
    std::memcpy(
        picture + static_cast<std::ptrdiff_t>(block.y + row) * width + block.x,
        source + static_cast<std::ptrdiff_t>(block.y + row - block.vy) * width + block.x - block.vx,
        static_cast<std::size_t>(side));
  }
}

}  // namespace

FrameEncoder::FrameEncoder(int width, int height, int format_version, bool b_stream)
    : width_(width),
      height_(height),
      format_version_(format_version),
      b_stream_(b_stream),
      tree_(width, height),
      base_costs_(width, height),
      last_vectors_(static_cast<std::size_t>((width + 7) / 8) *
                    static_cast<std::size_t>((height + 7) / 8)),
      vectors_(last_vectors_.size()) {
  chosen_.reserve(16);  // a region's copies: at most one per 4 × 4 block
}

TreeRules FrameEncoder::RulesFor(FrameKind kind) const {
  TreeRules rules;
  rules.format_version = format_version_;
  rules.all_coded = kind == FrameKind::kKey && format_version_ >= 2;
  rules.paint_everything = kind == FrameKind::kKey && format_version_ < 2;
  rules.near = near_;
  return rules;
}

FrameEncoder::Choice FrameEncoder::Decide(const FrameJob& job, const std::uint8_t* base, int x,
                                          int y, int size_exponent, const Known& known) {
  const int side = 1 << size_exponent;
  const TreeRules rules = RulesFor(job.kind);
  Choice choice;
  BlockCopy own_copy;  // when choice.count is 1, until the quarters are decided
  // What the block around measured already is not measured again.
  // The sub-block costs this size measures, kept for the quarters: each size has its own.
  SubBlockCosts& base_costs = base_scratch_[size_exponent];
  const bool exact = near_ == nullptr || near_->exact();
  choice.cost = exact                   ? base_costs_.Cost(x, y, side)
                : known.base != nullptr ? known.base->Find(x, y, side)
                                        : -1;
  const SubBlockCosts* base_memo = known.base;
  if (choice.cost < 0) {
    choice.cost = tree_.EstimateBits(job.target, base, 0, x, y, side, rules, &base_costs);
    base_memo = &base_costs;
  }
  if (choice.cost <= 2 || x >= width_ || y >= height_) return choice;  // nothing to repaint

  // A copy costs its overhead at least: only a block that needs more than that is searched.
  const int overhead = CopyOverhead(job.kind);
  bool perfect = false;
  Known inner{base_memo, nullptr, known.vector, known.from_future};
  SubBlockCosts* copy_costs = copy_scratch_[size_exponent];
  copy_costs[0].side = 0;
  copy_costs[1].side = 0;
  if (choice.cost > overhead + 2 && x + side <= width_ && y + side <= height_) {
    const std::size_t columns = static_cast<std::size_t>((width_ + 7) / 8);
    const std::size_t gx = static_cast<std::size_t>(x / 8);
    const std::size_t gy = static_cast<std::size_t>(y / 8);
    const std::uint8_t* references[2] = {job.past,
                                         job.kind == FrameKind::kB ? job.future : nullptr};
    int best_cost = 1 << 30;
    BlockCopy best_copy;
    int best_reference = 0;
    for (int r = 0; r < 2; ++r) {
      const std::uint8_t* reference = references[r];
      if (reference == nullptr) continue;
      // The frame's own dominant motions first, then what the block around, the blocks
      // next to it and the same place in the last frame moved by.
      const GlobalMotion& global = global_[r];
      std::array<MotionVector, kMaxGlobalVectors + 4 + kDominantVectors> hints;
      std::size_t count = 0;
      for (const MotionVector& v : global.vectors) hints[count++] = v;
      hints[count++] = known.vector;
      hints[count++] = last_vectors_[gy * columns + gx];
      if (gx > 0) hints[count++] = vectors_[gy * columns + gx - 1];
      if (gy > 0) hints[count++] = vectors_[(gy - 1) * columns + gx];
      for (const MotionVector& v : dominant_) hints[count++] = v;
      const MotionMatch match = SearchMotion(job.target, reference, width_, height_, x, y, side,
                                             {hints.data(), count}, true, near_);
      const std::ptrdiff_t offset =
          -(static_cast<std::ptrdiff_t>(match.vector.vy) * width_ + match.vector.vx);
      int tree = 2;
      copy_costs[r].side = 0;
      if (match.mismatches > 0) {
        const bool same =
            known.copy != nullptr && match.vector == known.vector && (r == 1) == known.from_future;
        tree = same ? known.copy->Find(x, y, side) : -1;
        if (tree < 0) {
          tree =
              tree_.EstimateBits(job.target, reference, offset, x, y, side, rules, &copy_costs[r]);
        } else {
          copy_costs[r] = *known.copy;
        }
      }
      if (overhead + tree < best_cost) {
        best_cost = overhead + tree;
        best_copy = {x, y, match.vector.vx, match.vector.vy, r == 1};
        best_reference = r;
        perfect = match.mismatches == 0;
      }
    }
    inner.vector = {best_copy.vx, best_copy.vy};
    inner.from_future = best_copy.from_future;
    inner.copy = copy_costs[best_reference].side != 0 ? &copy_costs[best_reference] : nullptr;
    if (best_cost < choice.cost) {
      choice.cost = best_cost;
      choice.count = 1;
      own_copy = best_copy;
    } else {
      perfect = false;
    }
  }
  // After a perfect copy of the whole block, smaller blocks could only win where three
  // quarters stay and one needs a few pixels: not worth looking.
  if (!perfect && size_exponent > kSmallestCopyExponent) {
    // The quarters leave their copies one after another behind `mark`.
    const std::size_t mark = chosen_.size();
    Choice split;
    const int half = side / 2;
    split.cost = 1;
    // In exact coding the quarters still to decide cost at least their floors: once the
    // split cannot win even so, the rest are not decided.
    int floors[4] = {};
    int rest = 0;
    if (exact) {
      for (int i = 0; i < 4; ++i) {
        floors[i] = base_costs_.Floor(x + (i & 1) * half, y + (i >> 1) * half, half);
        rest += floors[i];
      }
    }
    bool whole = true;
    for (int i = 0; i < 4; ++i) {
      if (split.cost + rest >= choice.cost) {
        whole = false;
        break;
      }
      rest -= floors[i];
      const Choice part =
          Decide(job, base, x + (i & 1) * half, y + (i >> 1) * half, size_exponent - 1, inner);
      split.cost += part.cost;
      split.count += part.count;
    }
    if (whole && split.cost < choice.cost) return split;
    chosen_.resize(mark);
  }
  if (choice.count > 0) chosen_.push_back({size_exponent, own_copy});
  return choice;
}

void FrameEncoder::ChooseCopies(const FrameJob& job, const std::uint8_t* base, BitPacker& out,
                                std::uint8_t* picture, FrameReport& report) {
  static_assert(std::extent_v<decltype(by_size_)> == kLargestCopyExponent + 1);
  static_assert(std::extent_v<decltype(base_scratch_)> == kLargestCopyExponent + 1);
  auto& by_size = by_size_;
  for (auto& blocks : by_size) blocks.clear();
  const int region = 1 << kLargestCopyExponent;
  std::fill(vectors_.begin(), vectors_.end(), MotionVector{});
  const std::size_t columns = static_cast<std::size_t>((width_ + 7) / 8);
  for (int y = 0; y < height_; y += region) {
    for (int x = 0; x < width_; x += region) {
      chosen_.clear();
      Decide(job, base, x, y, kLargestCopyExponent, Known{});
      for (const auto& [exponent, block] : chosen_) {
        by_size[exponent].push_back(block);
        const int side = 1 << exponent;
        for (int gy = block.y / 8; gy < std::min((block.y + side + 7) / 8, (height_ + 7) / 8);
             ++gy) {
          for (int gx = block.x / 8; gx < std::min((block.x + side + 7) / 8, (width_ + 7) / 8);
               ++gx) {
            vectors_[static_cast<std::size_t>(gy) * columns + static_cast<std::size_t>(gx)] = {
                block.vx, block.vy};
          }
        }
      }
    }
  }
  // The next frame starts from this one's motion.
  last_vectors_ = vectors_;
  // Uses per vector, taken in the order of vx, then vy.
  uses_.fill(0);
  constexpr int kSpan = 2 * kMaxMotion + 1;
  const auto slot = [](int vx, int vy) {
    return static_cast<std::size_t>((vx + kMaxMotion) * kSpan + vy + kMaxMotion);
  };
  for (int exponent = kSmallestCopyExponent; exponent <= kLargestCopyExponent; ++exponent) {
    for (const BlockCopy& block : by_size[exponent]) ++uses_[slot(block.vx, block.vy)];
  }
  std::vector<std::pair<int, MotionVector>>& ranked = ranked_;
  ranked.clear();
  for (int vx = -kMaxMotion; vx <= kMaxMotion; ++vx) {
    for (int vy = -kMaxMotion; vy <= kMaxMotion; ++vy) {
      const int count = uses_[slot(vx, vy)];
      if (count > 0 && (vx != 0 || vy != 0)) ranked.push_back({count, {vx, vy}});
    }
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  dominant_.clear();
  for (std::size_t i = 0; i < ranked.size() && i < kDominantVectors; ++i) {
    dominant_.push_back(ranked[i].second);
  }
  const bool b_frame = job.kind == FrameKind::kB;
  for (int exponent = kLargestCopyExponent; exponent >= kSmallestCopyExponent; --exponent) {
    if (by_size[exponent].empty()) continue;
    const int side = 1 << exponent;
    dropped_.clear();  // painted by the tree
    GroupBlockCopies(by_size[exponent], exponent, b_frame, groups_, dropped_);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const std::span<const BlockCopy> group = groups_[g];
      WriteBlockCopies(out, exponent, group, b_frame);
      for (const BlockCopy& block : group) {
        ApplyCopy(block, side, width_, block.from_future ? job.future : job.past, picture);
      }
      report.copies += static_cast<int>(group.size());
    }
  }
}

void FrameEncoder::Encode(const FrameJob& job, std::vector<std::uint8_t>& payload,
                          std::uint8_t* picture, FrameReport& report) {
  report = FrameReport();
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  const std::uint8_t* base = job.base;
  if (base != nullptr && job.alternative_base != nullptr && b_stream_ &&
      FrameMismatches(job.target, job.alternative_base, pixels) <
          FrameMismatches(job.target, job.base, pixels)) {
    base = job.alternative_base;
    report.used_alternative_base = true;
  }
  BitPacker& out = packer_;
  out.PutByte(report.used_alternative_base ? 0x80 : 0x00);
  if (!job.palette_update.empty()) WritePaletteUpdate(out, format_version_, job.palette_update);
  if (base != nullptr) {
    std::memcpy(picture, base, pixels);
  } else {
    std::memset(picture, 0, pixels);
  }
  if (job.kind != FrameKind::kKey && base != nullptr) {
    // A scan of every vector finds motion that no guess knows; while the guesses explain
    // the frame about as well as the last scan did, they are taken for a few frames.
    const double accept = frames_since_scan_ >= kFramesBetweenScans ? 1.0 : last_share_ - 0.05;
    global_motion_.Estimate(job.target, job.past, width_, height_, last_global_, accept,
                            global_[0]);
    if (job.kind == FrameKind::kB && job.future != nullptr) {
      global_motion_.Estimate(job.target, job.future, width_, height_, {}, 1.0, global_[1]);
    } else {
      global_[1].vectors.clear();
      global_[1].best_share = 0;
      global_[1].reliable = false;
      global_[1].scanned = false;
      last_global_ = global_[0].vectors;
      frames_since_scan_ = global_[0].scanned ? 0 : frames_since_scan_ + 1;
      if (global_[0].scanned) last_share_ = global_[0].best_share;
    }
    if (near_ == nullptr || near_->exact()) {
      // A copy costs its overhead and at least an unchanged leaf.
      base_costs_.Build(job.target, base, RulesFor(job.kind), CopyOverhead(job.kind) + 2);
    }
    ChooseCopies(job, base, out, picture, report);
  }
  tree_.Write(out, job.target, picture, RulesFor(job.kind));
  out.MoveTo(payload);
  report.bytes = payload.size();
}

}  // namespace velmora::encoder
