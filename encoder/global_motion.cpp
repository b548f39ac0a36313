#include "encoder/global_motion.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "encoder/block_copy_coder.h"
#include "encoder/block_lanes.h"

namespace velmora::encoder {
namespace {

// Enough sampled pixels to tell vectors apart; the scan over all 961 vectors uses every
// sixth of them and only its best few are measured on all.
constexpr std::size_t kMaxSamples = 768;
constexpr std::size_t kScanStride = 6;
constexpr std::size_t kFinalists = 6;
constexpr double kAcceptShare = 0.9;     // a guess this good always ends the search
constexpr double kReliableShare = 0.55;  // see GlobalMotion::reliable
constexpr double kSecondaryShare = 0.08;

using Sample = GlobalMotionEstimator::Sample;
using Words2 = std::uint64_t __attribute__((vector_size(16)));

// The textured pixels of every other row and column, or kMaxSamples of them spread evenly:
// counted first, then picked in a second pass (no list of all of them). Eight pixels at a
// time, a word's textured pixels are first offered as a count (`take_word` returns whether
// they are wanted one by one), so that counting and skipping need no pass over its bits.
void PickSamples(const std::uint8_t* target, int width, int height, std::vector<Sample>& picked) {
  const auto for_each_textured = [&](auto&& take_word, auto&& visit) {
    for (int y = 1; y < height; y += 2) {
      const std::uint8_t* row = target + static_cast<std::ptrdiff_t>(y) * width;
      int x = 1;
      if constexpr (kBlockLanes) {
        // Eight pixels from an even x at a time: the bits of bytes 1, 3, 5 and 7 (the odd x)
        // where a pixel differs from the one left of it or above it.
        for (; x < 8 && x < width; x += 2) {
          if (row[x] != row[x - 1] || row[x] != row[x - width]) visit(x, y, row[x]);
        }
        constexpr std::uint64_t kOddBytes = 0x0100010001000100ull;
        // Sixteen at a time in vector lanes while they last: the same bits, in two words.
        for (; x + 15 <= width; x += 16) {
          const std::uint8_t* p = row + x - 1;
          const Bytes16 here = LoadBytes<16>(p);
          const Bytes16 textured = ~(std::bit_cast<Bytes16>(here == LoadBytes<16>(p - 1)) &
                                     std::bit_cast<Bytes16>(here == LoadBytes<16>(p - width))) &
                                   std::bit_cast<Bytes16>(Words2{kOddBytes, kOddBytes});
          const Words2 words = std::bit_cast<Words2>(textured);
          if ((words[0] | words[1]) == 0) continue;
          if (!take_word(((words[0] + words[1]) * 0x0101010101010101ull) >> 56)) continue;
          for (int half = 0; half < 2; ++half) {
            for (std::uint64_t bits = words[half]; bits != 0; bits &= bits - 1) {
              const int at = x - 1 + 8 * half + std::countr_zero(bits) / 8;
              visit(at, y, row[at]);
            }
          }
        }
        for (; x + 7 <= width; x += 8) {
          const std::uint8_t* p = row + x - 1;
          std::uint64_t here;
          std::uint64_t left;
          std::uint64_t above;
          std::memcpy(&here, p, 8);
          std::memcpy(&left, p - 1, 8);
          std::memcpy(&above, p - width, 8);
          std::uint64_t bits =
              (DifferingByteBits(here, left) | DifferingByteBits(here, above)) & kOddBytes;
          // One bit at the bottom of a byte per textured pixel: the bytes' sum counts them.
          if (bits == 0 || !take_word((bits * 0x0101010101010101ull) >> 56)) continue;
          for (; bits != 0; bits &= bits - 1) {
            const int at = x - 1 + std::countr_zero(bits) / 8;
            visit(at, y, row[at]);
          }
        }
      }
      for (; x < width; x += 2) {
        if (row[x] != row[x - 1] || row[x] != row[x - width]) visit(x, y, row[x]);
      }
    }
  };
  std::size_t textured = 0;
  for_each_textured(
      [&](std::size_t count) {
        textured += count;
        return false;
      },
      [&](int, int, std::uint8_t) { ++textured; });
  picked.clear();
  picked.reserve(kMaxSamples);
  if (textured <= kMaxSamples) {
    for_each_textured([](std::size_t) { return true; },
                      [&](int x, int y, std::uint8_t v) {
                        picked.push_back({x, y, v});
                      });
    return;
  }
  // Sample i of kMaxSamples is textured pixel i * textured / kMaxSamples.
  std::size_t seen = 0;
  std::size_t next = 0;
  for_each_textured(
      [&](std::size_t count) {
        if (picked.size() < kMaxSamples && seen + count > next) return true;
        seen += count;
        return false;
      },
      [&](int x, int y, std::uint8_t v) {
        if (picked.size() < kMaxSamples && seen == next) {
          picked.push_back({x, y, v});
          next = (picked.size()) * textured / kMaxSamples;
        }
        ++seen;
      });
}

// Share of the samples (every `stride`-th) that the vector matches; samples whose source
// lies outside the frame count as misses.
double Share(const std::vector<Sample>& samples, std::size_t stride, const std::uint8_t* reference,
             int width, int height, MotionVector v) {
  std::size_t matched = 0;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < samples.size(); i += stride, ++counted) {
    const int sx = samples[i].x - v.vx;
    const int sy = samples[i].y - v.vy;
    if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
    matched += reference[static_cast<std::ptrdiff_t>(sy) * width + sx] == samples[i].wanted;
  }
  return counted == 0 ? 0.0 : static_cast<double>(matched) / static_cast<double>(counted);
}

// Share() of every vector on every kScanStride-th sample, in the order of vy, then vx: per
// sample and vertical component, the matches of all 31 horizontal ones are counted at once
// by comparing 32 bytes of the reference row with the sample (byte lanes: at most 128
// samples are counted). Samples too near the left or right edge are counted one by one.
void ScanAllVectors(const std::vector<Sample>& samples, const std::uint8_t* reference, int width,
                    int height, std::vector<std::pair<double, MotionVector>>& scan) {
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  constexpr int kSpan = 2 * kMaxMotion + 1;
  static_assert(kMaxSamples / kScanStride + 1 < 256 && kSpan <= 32);
  // Matches by vy + 15, then by 15 - vx (the source column minus the sample's, plus 15).
  Bytes16 matched[kSpan][2] = {};
  std::uint16_t near_edge[kSpan][kSpan] = {};
  std::size_t counted = 0;
  for (std::size_t i = 0; i < samples.size(); i += kScanStride, ++counted) {
    const Sample& sample = samples[i];
    const int left = sample.x - kMaxMotion;
    const bool inside = left >= 0 && left + 32 <= width;
    const Bytes16 wanted = Bytes16{} + sample.wanted;
    for (int dy = 0; dy < kSpan; ++dy) {
      const int sy = sample.y - (dy - kMaxMotion);
      if (sy < 0 || sy >= height) continue;
      const std::uint8_t* row = reference + static_cast<std::ptrdiff_t>(sy) * width;
      if (inside) {
        Bytes16 low;
        Bytes16 high;
        std::memcpy(&low, row + left, sizeof low);
        std::memcpy(&high, row + left + 16, sizeof high);
        // A lane that matches compares as all ones, that is minus one.
        matched[dy][0] -= std::bit_cast<Bytes16>(low == wanted);
        matched[dy][1] -= std::bit_cast<Bytes16>(high == wanted);
        continue;
      }
      for (int k = 0; k < kSpan; ++k) {
        const int sx = left + k;
        if (sx >= 0 && sx < width && row[sx] == sample.wanted) ++near_edge[dy][k];
      }
    }
  }
  scan.clear();
  for (int vy = -kMaxMotion; vy <= kMaxMotion; ++vy) {
    for (int vx = -kMaxMotion; vx <= kMaxMotion; ++vx) {
      const int dy = vy + kMaxMotion;
      const int k = kMaxMotion - vx;
      const std::size_t matches =
          std::size_t{matched[dy][k >> 4][k & 15]} + std::size_t{near_edge[dy][k]};
      const double share =
          counted == 0 ? 0.0 : static_cast<double>(matches) / static_cast<double>(counted);
      scan.push_back({share, {vx, vy}});
    }
  }
}

bool Within(MotionVector v) {
  return std::abs(v.vx) <= kMaxMotion && std::abs(v.vy) <= kMaxMotion;
}

}  // namespace

void GlobalMotionEstimator::Estimate(const std::uint8_t* target, const std::uint8_t* reference,
                                     int width, int height, std::span<const MotionVector> guesses,
                                     double accept_share, GlobalMotion& motion) {
  motion.vectors.clear();
  motion.best_share = 0;
  motion.reliable = false;
  motion.scanned = false;
  std::vector<Sample>& samples = samples_;
  PickSamples(target, width, height, samples);
  if (samples.empty()) {
    // A flat frame: any vector copies it as well as none.
    motion.vectors.push_back({});
    motion.best_share = 1;
    motion.reliable = true;
    return;
  }
  std::vector<std::pair<double, MotionVector>>& scored = scored_;
  scored.clear();
  const auto add = [&](MotionVector v, double share) {
    for (const auto& entry : scored) {
      if (entry.second == v) return;
    }
    scored.push_back({share, v});
  };
  add({}, Share(samples, 1, reference, width, height, {}));
  for (const MotionVector& guess : guesses) {
    if (Within(guess)) add(guess, Share(samples, 1, reference, width, height, guess));
  }
  const auto best_of = [&] {
    return std::max_element(scored.begin(), scored.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->first;
  };
  if (best_of() < std::min(accept_share, kAcceptShare)) {
    motion.scanned = true;
    // Every vector on a thinned sample, then the best few on all of it.
    std::vector<std::pair<double, MotionVector>>& scan = scan_;
    ScanAllVectors(samples, reference, width, height, scan);
    const std::size_t finalists = std::min(kFinalists, scan.size());
    std::partial_sort(scan.begin(), scan.begin() + static_cast<std::ptrdiff_t>(finalists),
                      scan.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < finalists; ++i) {
      add(scan[i].second, Share(samples, 1, reference, width, height, scan[i].second));
    }
  }
  // Best first, equal shares in the order tried: an insertion sort of the few entries
  // (std::stable_sort would take a buffer from the heap every frame).
  for (std::size_t i = 1; i < scored.size(); ++i) {
    const auto entry = scored[i];
    std::size_t j = i;
    for (; j > 0 && scored[j - 1].first < entry.first; --j) scored[j] = scored[j - 1];
    scored[j] = entry;
  }
  motion.best_share = scored.front().first;
  motion.reliable = motion.best_share >= kReliableShare;
  for (const auto& [share, v] : scored) {
    if (motion.vectors.size() >= kMaxGlobalVectors) break;
    if (motion.vectors.empty() || share >= kSecondaryShare) motion.vectors.push_back(v);
  }
}

}  // namespace velmora::encoder
