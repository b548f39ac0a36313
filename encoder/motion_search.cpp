#include "encoder/motion_search.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "encoder/block_copy_coder.h"
#include "encoder/block_lanes.h"

namespace velmora::encoder {
namespace {

// Number of bytes that differ between two 8-byte words: each differing byte leaves one bit
// set at its top, and a multiplication adds those bits up (no population-count instruction
// needed).
int DifferingBytes(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t x = a ^ b;
  const std::uint64_t t = ((((x & kLow7) + kLow7) | x) >> 7) & kOnes;
  return static_cast<int>((t * kOnes) >> 56);
}

int SumOfBytes(std::uint64_t bits) {
  return static_cast<int>((bits * 0x0101010101010101ull) >> 56);
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}

// 16 bytes of a block side by side: one row of 16, two rows of 8 or four rows of 4.
using Words2 = std::uint64_t __attribute__((vector_size(16)));
using Words4 = std::uint32_t __attribute__((vector_size(16)));

Bytes16 TwoRows8(const std::uint8_t* p, std::ptrdiff_t stride) {
  return std::bit_cast<Bytes16>(Words2{Load64(p), Load64(p + stride)});
}

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

Bytes16 FourRows4(const std::uint8_t* p, std::ptrdiff_t stride) {
  return std::bit_cast<Bytes16>(
      Words4{Load32(p), Load32(p + stride), Load32(p + 2 * stride), Load32(p + 3 * stride)});
}

// 1 in each byte lane where the two are alike.
Bytes16 Same(Bytes16 a, Bytes16 b) {
  return std::bit_cast<Bytes16>(a == b) & 1;
}

// The sum of the byte lanes, each at most 8.
int LaneSum(Bytes16 counts) {
  const Words2 words = std::bit_cast<Words2>(counts);
  return SumOfBytes(words[0] + words[1]);
}

// The common block sides, 16 pixels compared at once: the pixels alike are counted in
// byte lanes and added up every few rows, where counting may stop. The small blocks take
// the target's rows already loaded, as a search compares them with many sources.
int Mismatches16(const std::uint8_t* t, const std::uint8_t* r, std::ptrdiff_t stride, int limit) {
  int count = 0;
  for (int group = 0; group < 4; ++group) {
    Bytes16 same = Same(LoadBytes<16>(t), LoadBytes<16>(r));
    for (int row = 1; row < 4; ++row) {
      same += Same(LoadBytes<16>(t + row * stride), LoadBytes<16>(r + row * stride));
    }
    count += 64 - LaneSum(same);
    if (count > limit) break;
    t += 4 * stride;
    r += 4 * stride;
  }
  return count;
}

// `target`: the block's rows 0-1, 2-3, 4-5 and 6-7 (TwoRows8).
int Mismatches8(const Bytes16* target, const std::uint8_t* r, std::ptrdiff_t stride, int limit) {
  const int upper = 32 - LaneSum(Same(target[0], TwoRows8(r, stride)) +
                                 Same(target[1], TwoRows8(r + 2 * stride, stride)));
  if (upper > limit) return upper;
  return upper + 32 -
         LaneSum(Same(target[2], TwoRows8(r + 4 * stride, stride)) +
                 Same(target[3], TwoRows8(r + 6 * stride, stride)));
}

// `target`: the block's four rows (FourRows4).
int Mismatches4(Bytes16 target, const std::uint8_t* r, std::ptrdiff_t stride) {
  return 16 - LaneSum(Same(target, FourRows4(r, stride)));
}

// The target block's rows as the small blocks' counts take them.
template <int kSide>
struct TargetRows {
  explicit TargetRows(const std::uint8_t* t, std::ptrdiff_t stride) : pixels(t) {
    if constexpr (kSide == 4) {
      rows[0] = FourRows4(t, stride);
    } else if constexpr (kSide == 8) {
      for (std::ptrdiff_t i = 0; i < 4; ++i) rows[i] = TwoRows8(t + 2 * i * stride, stride);
    }
  }
  const std::uint8_t* pixels;
  Bytes16 rows[kSide == 8 ? 4 : 1] = {};
};

int RowMismatches(const std::uint8_t* a, const std::uint8_t* b, int side) {
  int count = 0;
  int i = 0;
  for (; i + 8 <= side; i += 8) {
    std::uint64_t wa = 0;
    std::uint64_t wb = 0;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    count += DifferingBytes(wa, wb);
  }
  if (i + 4 <= side) {
    std::uint32_t wa = 0;
    std::uint32_t wb = 0;
    std::memcpy(&wa, a + i, 4);
    std::memcpy(&wb, b + i, 4);
    count += DifferingBytes(wa, wb);
    i += 4;
  }
  for (; i < side; ++i) count += a[i] != b[i];
  return count;
}

// What a copy with vector v leaves wrong. Exact coding: the pixels whose index differs. Near
// coding: the pixels that are not near, weighted above all others, then those that are
// near but not exact, so that of the copies that leave nothing to paint the one closest to
// the wanted picture wins; the next frame copies from what this one shows. Counting stops
// once the score exceeds `limit`.
int Score(const std::uint8_t* target, const std::uint8_t* reference, int width, int x, int y,
          int side, MotionVector v, int limit, const NearColours* near, int near_weight) {
  if (near == nullptr || near->exact()) {
    return CountMismatches(target, reference, width, x, y, side, v, limit);
  }
  int score = 0;
  for (int row = 0; row < side; ++row) {
    const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y + row) * width + x;
    const std::uint8_t* r =
        reference + static_cast<std::ptrdiff_t>(y + row - v.vy) * width + x - v.vx;
    for (int i = 0; i < side; ++i) {
      if (t[i] != r[i]) score += (*near)(t[i], r[i]) ? 1 : near_weight;
    }
    if (score > limit) break;
  }
  return score;
}

bool SourceInside(int width, int height, int x, int y, int side, MotionVector v) {
  const int sx = x - v.vx;
  const int sy = y - v.vy;
  return sx >= 0 && sy >= 0 && sx + side <= width && sy + side <= height;
}

template <int kSide>
int BlockMismatches(const TargetRows<kSide>& target, const std::uint8_t* r, std::ptrdiff_t stride,
                    int limit) {
  if constexpr (kSide == 16) {
    return Mismatches16(target.pixels, r, stride, limit);
  } else if constexpr (kSide == 8) {
    return Mismatches8(target.rows, r, stride, limit);
  } else {
    return Mismatches4(target.rows[0], r, stride);
  }
}

// The order both searches try vectors in: none, the guesses, then downhill from the best one
// pixel at a time while a step gains a few pixels (on noise every step gains one or two by
// chance, and the walk would go on). `best_score` and `best_vector` follow what `consider` found.
template <typename Consider>
void TryGuessesThenWalk(const Consider& consider, std::span<const MotionVector> hints, bool walk,
                        int side, const int& best_score, const MotionVector& best_vector) {
  consider(MotionVector{0, 0});
  for (const MotionVector& hint : hints) {
    if (best_score == 0) return;
    consider(hint);
  }
  const int worthwhile = std::max(1, side * side / 64);
  for (int step = 0; walk && step < 2 * kMaxMotion && best_score > 0; ++step) {
    const MotionVector centre = best_vector;
    const int before = best_score;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) consider(MotionVector{centre.vx + dx, centre.vy + dy});
      }
    }
    if (before - best_score < worthwhile) break;
  }
}

// SearchMotion for exact coding and the common block sides: the same search with the
// counting inlined, the frame bounds turned into a range of vectors once, and the vectors
// already counted marked per vertical component. Counting a vector again would change
// nothing (the best only moves to a lower count, or to a shorter vector at the same
// count), so the marks only save time.
template <int kSide>
MotionMatch SearchExact(const std::uint8_t* target, const std::uint8_t* reference, int width,
                        int height, int x, int y, std::span<const MotionVector> hints, bool walk) {
  const std::ptrdiff_t w = width;
  const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y) * w + x;
  const std::uint8_t* r0 = reference + static_cast<std::ptrdiff_t>(y) * w + x;
  const TargetRows<kSide> rows(t, w);
  const int min_vx = std::max(-kMaxMotion, x + kSide - width);
  const int max_vx = std::min(kMaxMotion, x);
  const int min_vy = std::max(-kMaxMotion, y + kSide - height);
  const int max_vy = std::min(kMaxMotion, y);
  // Vectors inside the frame: one unsigned compare per axis.
  const unsigned span_x = static_cast<unsigned>(max_vx - min_vx);
  const unsigned span_y = static_cast<unsigned>(max_vy - min_vy);
  static_assert(2 * kMaxMotion + 1 <= 32);
  std::uint32_t seen[2 * kMaxMotion + 1] = {};  // bit vx + 15 of entry vy + 15
  MotionVector best_vector;
  int best_score = 1 << 30;
  int best_length = 0;
  const auto consider = [&](MotionVector v) {
    if (static_cast<unsigned>(v.vx - min_vx) > span_x ||
        static_cast<unsigned>(v.vy - min_vy) > span_y) {
      return;
    }
    std::uint32_t& marks = seen[v.vy + kMaxMotion];
    const std::uint32_t bit = std::uint32_t{1} << (v.vx + kMaxMotion);
    if ((marks & bit) != 0) return;
    marks |= bit;
    const int score = BlockMismatches<kSide>(rows, r0 - v.vy * w - v.vx, w, best_score);
    if (score > best_score) return;
    // Prefer shorter vectors on ties: they are what the neighbours most likely use too.
    const int length = std::abs(v.vx) + std::abs(v.vy);
    if (score < best_score || length < best_length) {
      best_score = score;
      best_length = length;
      best_vector = v;
    }
  };
  TryGuessesThenWalk(consider, hints, walk, kSide, best_score, best_vector);
  MotionMatch best;
  best.vector = best_vector;
  best.mismatches = best_score;
  return best;
}

}  // namespace

int CountMismatches(const std::uint8_t* target, const std::uint8_t* reference, int width, int x,
                    int y, int side, MotionVector vector, int limit, const NearColours* near) {
  const bool exact = near == nullptr || near->exact();
  if (exact && (side == 4 || side == 8 || side == 16)) {
    const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y) * width + x;
    const std::uint8_t* r =
        reference + static_cast<std::ptrdiff_t>(y - vector.vy) * width + x - vector.vx;
    if (side == 16) return BlockMismatches(TargetRows<16>(t, width), r, width, limit);
    if (side == 8) return BlockMismatches(TargetRows<8>(t, width), r, width, limit);
    return BlockMismatches(TargetRows<4>(t, width), r, width, limit);
  }
  int count = 0;
  for (int row = 0; row < side; ++row) {
    const std::uint8_t* t = target + static_cast<std::ptrdiff_t>(y + row) * width + x;
    const std::uint8_t* r =
        reference + static_cast<std::ptrdiff_t>(y + row - vector.vy) * width + x - vector.vx;
    if (exact) {
      count += RowMismatches(t, r, side);
    } else {
      for (int i = 0; i < side; ++i) count += !(*near)(t[i], r[i]);
    }
    if (count > limit) break;
  }
  return count;
}

MotionMatch SearchMotion(const std::uint8_t* target, const std::uint8_t* reference, int width,
                         int height, int x, int y, int side, std::span<const MotionVector> hints,
                         bool walk, const NearColours* near) {
  const bool exact = near == nullptr || near->exact();
  if (exact && side == 16)
    return SearchExact<16>(target, reference, width, height, x, y, hints, walk);
  if (exact && side == 8)
    return SearchExact<8>(target, reference, width, height, x, y, hints, walk);
  if (exact && side == 4)
    return SearchExact<4>(target, reference, width, height, x, y, hints, walk);
  MotionMatch best;
  const int near_weight = exact ? 1 : side * side + 1;
  int best_score = 1 << 30;
  // Each vector is counted once: guesses repeat, and the walk comes back to where it was.
  std::uint64_t seen[(31 * 31 + 63) / 64] = {};
  const auto consider = [&](MotionVector v) {
    if (std::abs(v.vx) > kMaxMotion || std::abs(v.vy) > kMaxMotion) return false;
    const int bit = (v.vy + kMaxMotion) * 31 + v.vx + kMaxMotion;
    std::uint64_t& word = seen[bit >> 6];
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    if ((word & mask) != 0) return false;
    word |= mask;
    if (!SourceInside(width, height, x, y, side, v)) return false;
    const int score = Score(target, reference, width, x, y, side, v, best_score, near, near_weight);
    // Prefer shorter vectors on ties: they are what the neighbours most likely use too.
    if (score < best_score ||
        (score == best_score &&
         std::abs(v.vx) + std::abs(v.vy) < std::abs(best.vector.vx) + std::abs(best.vector.vy))) {
      const bool better = score < best_score;
      best_score = score;
      best.mismatches = score / near_weight;
      best.vector = v;
      return better;
    }
    return false;
  };
  TryGuessesThenWalk(consider, hints, walk, side, best_score, best.vector);
  return best;
}

}  // namespace velmora::encoder
