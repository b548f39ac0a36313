#include "encoder/colour_quantizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "encoder/vector4.h"

namespace velmora::encoder {
namespace {

constexpr int kBinBits = 5;
constexpr int kBins = 1 << (3 * kBinBits);
// Rounds of k-means after the median cut: the first ones move the centres most; rounds 5
// to 8 took a third of the quantizer's time for at most 0.04 dB.
constexpr int kKMeansRounds = 4;
// Above this many pixels the histogram samples every n-th pixel only.
constexpr std::size_t kHistogramPixels = 4u << 20;

// A cache line each: the median cut reads bins in an order of its own, and 56 bytes side by
// side put three bins in four across two lines.
struct alignas(64) Bin {
  double count = 0;
  double sum[3] = {0, 0, 0};
  double mean[3] = {0, 0, 0};
};

// The median cut's order holds, per non-empty bin, its place among the bins (which are
// kept side by side, in the order of their numbers) in the low bits and its number above.
constexpr int kPlaceBits = 3 * kBinBits;
constexpr int kPlaceMask = (1 << kPlaceBits) - 1;
std::size_t PlaceOf(int entry) {
  return static_cast<std::size_t>(entry & kPlaceMask);
}

int BinOf(const std::uint8_t* p) {
  return ((p[0] >> (8 - kBinBits)) << (2 * kBinBits)) | ((p[1] >> (8 - kBinBits)) << kBinBits) |
         (p[2] >> (8 - kBinBits));
}

// The pixel at `p` as a word of its three bytes (the fourth, read too, left out).
std::uint32_t ColourWord(const std::uint8_t* p) {
  constexpr std::uint32_t kColour =
      std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v & kColour;
}

// Exactly the distinct colours, when there are at most `limit` of them (at most 254): an
// open-addressed table of twice that size, and runs of one colour looked up once. Kept out
// of line: inlined, its loop came out slower (2 M more instructions on 48 frames of 26
// colours).
[[gnu::noinline]] bool CollectExactColours(std::span<const RgbImage* const> pictures, int limit,
                                           Palette& out) {
  constexpr std::size_t kSlots = 1024;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::array<std::uint32_t, kSlots> table;
  table.fill(kEmpty);
  std::vector<std::uint32_t> order;
  for (const RgbImage* picture : pictures) {
    const std::uint8_t* p = picture->pixels.data();
    std::uint32_t last = kEmpty;
    for (std::size_t i = 0; i < picture->pixel_count(); ++i, p += 3) {
      const std::uint32_t key =
          (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
      if (key == last) continue;
      last = key;
      std::size_t slot = (key * 0x9E3779B1u) >> 22;
      while (table[slot] != key && table[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
      if (table[slot] == key) continue;
      if (static_cast<int>(order.size()) >= limit) return false;
      table[slot] = key;
      order.push_back(key);
    }
  }
  std::sort(order.begin(), order.end());
  out = Palette();
  for (std::uint32_t key : order) {
    out.colours[static_cast<std::size_t>(out.size++)] = {static_cast<std::uint8_t>(key >> 16),
                                                         static_cast<std::uint8_t>(key >> 8),
                                                         static_cast<std::uint8_t>(key)};
  }
  return true;
}

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  double error = 0;  // summed squared distance of the bins to the box mean
  int axis = 0;      // channel of largest spread
  // Pixels and their summed channels: whole numbers, the same in any order of adding.
  double count = 0;
  double sum[3] = {0, 0, 0};
};

void Measure(const std::vector<Bin>& bins, const std::vector<int>& order, Range& range) {
  double count = 0;
  double sum[3] = {0, 0, 0};
  double square[3] = {0, 0, 0};
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const Bin& bin = bins[PlaceOf(order[i])];
    count += bin.count;
    for (int c = 0; c < 3; ++c) {
      sum[c] += bin.sum[c];
      square[c] += bin.mean[c] * bin.sum[c];
    }
  }
  range.count = count;
  range.error = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    range.sum[c] = sum[c];
    const double variance = count > 0 ? square[c] - sum[c] * sum[c] / count : 0;
    range.error += variance;
    if (variance > widest) {
      widest = variance;
      range.axis = c;
    }
  }
  if (range.end - range.begin < 2) range.error = 0;  // one bin cannot be split
}

// Up to this many elements libstdc++'s std::sort sorts by insertion, which keeps equal
// elements in their order; so does the median cut's own insertion sort, without the call.
constexpr std::size_t kInsertionSortLimit = 16;

// A bin's mean along the split's axis beside its entry, so that sorting reads no bin.
struct SortKey {
  double mean;
  int entry;
};

// Splits a box along its widest channel at the point that leaves the least error.
void Split(const std::vector<Bin>& bins, std::vector<int>& order, const Range& range, Range& left,
           Range& right, std::vector<int>& scratch, std::vector<SortKey>& keys) {
  const int axis = range.axis;
  const std::size_t size = range.end - range.begin;
  const auto first = order.begin() + static_cast<std::ptrdiff_t>(range.begin);
  // A box split along the same channel as the box it came from is in order already: when
  // no two means are equal, sorting would leave it as it is.
  bool sorted = true;
  for (std::size_t i = range.begin + 1; i < range.end && sorted; ++i) {
    sorted = bins[PlaceOf(order[i - 1])].mean[axis] < bins[PlaceOf(order[i])].mean[axis];
  }
  if (!sorted) {
    // Bins by their mean along the axis: by cell first (a counting sort: the cells are 32
    // and each bin's mean lies inside its cell), then inside each cell.
    const int shift = kPlaceBits + (2 - axis) * kBinBits;
    std::array<std::size_t, (1 << kBinBits) + 1> starts{};
    for (std::size_t i = range.begin; i < range.end; ++i) ++starts[((order[i] >> shift) & 31) + 1];
    for (std::size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    scratch.resize(size);
    for (std::size_t i = range.begin; i < range.end; ++i) {
      scratch[starts[(order[i] >> shift) & 31]++] = order[i];
    }
    keys.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      keys[i] = {bins[PlaceOf(scratch[i])].mean[axis], scratch[i]};
    }
    // `starts` now holds where each cell ends. A cell of few bins is sorted by insertion.
    std::size_t from = 0;
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
      const std::size_t to = starts[c];
      if (to - from > kInsertionSortLimit) {
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(from),
                  keys.begin() + static_cast<std::ptrdiff_t>(to),
                  [](const SortKey& a, const SortKey& b) { return a.mean < b.mean; });
      } else {
        for (std::size_t i = from + 1; i < to; ++i) {
          const SortKey key = keys[i];
          std::size_t j = i;
          for (; j > from && key.mean < keys[j - 1].mean; --j) keys[j] = keys[j - 1];
          keys[j] = key;
        }
      }
      from = to;
    }
    for (std::size_t i = 0; i < size; ++i) first[static_cast<std::ptrdiff_t>(i)] = keys[i].entry;
  }
  double count = 0;
  double sum = 0;
  double best = -1;
  std::size_t best_at = range.begin + 1;
  for (std::size_t i = range.begin; i + 1 < range.end; ++i) {
    count += bins[PlaceOf(order[i])].count;
    sum += bins[PlaceOf(order[i])].sum[axis];
    const double rest_count = range.count - count;
    const double rest_sum = range.sum[axis] - sum;
    // Maximising the between-parts term is the same as minimising the error left.
    const double gain = sum * sum / count + (rest_count > 0 ? rest_sum * rest_sum / rest_count : 0);
    if (gain > best) {
      best = gain;
      best_at = i + 1;
    }
  }
  left = {range.begin, best_at};
  right = {best_at, range.end};
  Measure(bins, order, left);
  Measure(bins, order, right);
}

}  // namespace

Palette QuantizeColours(std::span<const RgbImage* const> pictures, int max_colours, bool* exact) {
  max_colours = std::clamp(max_colours, 1, kMaxPaletteColours);
  Palette palette;
  const bool few = CollectExactColours(pictures, max_colours, palette);
  if (exact != nullptr) *exact = few;
  if (few) return palette;

  std::size_t total = 0;
  for (const RgbImage* picture : pictures) total += picture->pixel_count();
  const std::size_t stride = std::max<std::size_t>(1, total / kHistogramPixels);
  // Counts and sums in integers (exact, and a quarter of the memory), then as doubles.
  std::vector<std::array<std::uint32_t, 4>> tally(kBins, {0, 0, 0, 0});
  // Runs of one colour are common: each is counted once.
  std::uint32_t run = 0;
  const std::uint8_t* run_colour = nullptr;
  const auto count_run = [&] {
    if (run == 0) return;
    auto& t = tally[static_cast<std::size_t>(BinOf(run_colour))];
    t[0] += run;
    t[1] += run * run_colour[0];
    t[2] += run * run_colour[1];
    t[3] += run * run_colour[2];
  };
  std::size_t skip = 0;  // of the next picture's first pixels, to keep the stride
  for (const RgbImage* picture : pictures) {
    const std::size_t count = picture->pixel_count();
    std::size_t i = skip;
    if (stride == 1 && count > 0) {
      // Every pixel but the last compared as one word. The run may have begun at the last
      // pixel of the picture before: no word is read there.
      std::uint32_t run_word = 0;
      if (run > 0) {
        const std::uint8_t bytes[4] = {run_colour[0], run_colour[1], run_colour[2], 0};
        run_word = ColourWord(bytes);
      }
      for (; i + 1 < count; ++i) {
        const std::uint8_t* p = picture->pixels.data() + 3 * i;
        const std::uint32_t w = ColourWord(p);
        if (run > 0 && w == run_word) {
          ++run;
          continue;
        }
        count_run();
        run = 1;
        run_colour = p;
        run_word = w;
      }
    }
    for (; i < count; i += stride) {
      const std::uint8_t* p = picture->pixels.data() + 3 * i;
      if (run > 0 && p[0] == run_colour[0] && p[1] == run_colour[1] && p[2] == run_colour[2]) {
        ++run;
        continue;
      }
      count_run();
      run = 1;
      run_colour = p;
    }
    skip = i - count;
  }
  count_run();
  std::vector<Bin> bins;
  std::vector<int> order;
  for (int i = 0; i < kBins; ++i) {
    const auto& t = tally[static_cast<std::size_t>(i)];
    if (t[0] == 0) continue;
    Bin bin;
    bin.count = t[0];
    for (int c = 0; c < 3; ++c) {
      bin.sum[c] = t[static_cast<std::size_t>(c) + 1];
      bin.mean[c] = bin.sum[c] / bin.count;
    }
    order.push_back((i << kPlaceBits) | static_cast<int>(bins.size()));
    bins.push_back(bin);
  }

  // Median cut: split the box holding the most error until there are enough boxes.
  std::vector<Range> boxes;
  std::vector<int> scratch;
  std::vector<SortKey> keys;
  Range all{0, order.size()};
  Measure(bins, order, all);
  boxes.push_back(all);
  while (static_cast<int>(boxes.size()) < max_colours) {
    std::size_t worst = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      if (boxes[i].error > boxes[worst].error) worst = i;
    }
    if (boxes[worst].error <= 0) break;
    Range left;
    Range right;
    Split(bins, order, boxes[worst], left, right, scratch, keys);
    boxes[worst] = left;
    boxes.push_back(right);
  }

  // k-means over the bins, weighted by their pixel counts, from the box means. It reads the
  // bins in the median cut's order, one after another.
  std::vector<Bin> ordered(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) ordered[i] = bins[PlaceOf(order[i])];
  std::vector<std::array<double, 3>> centres;
  for (const Range& box : boxes) {
    double count = 0;
    std::array<double, 3> sum = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const Bin& bin = ordered[i];
      count += bin.count;
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += bin.sum[c];
    }
    for (double& s : sum) s /= count;
    centres.push_back(sum);
  }
  std::vector<int> nearest(order.size(), 0);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    for (std::size_t i = boxes[k].begin; i < boxes[k].end; ++i) nearest[i] = static_cast<int>(k);
  }
  // Bins of one pixel take no part: in noisy pictures they are a third of the bins and
  // hold a few pixels in a thousand. The centres start from the boxes' means, theirs among them.
  {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      if (ordered[i].count <= 1) continue;
      ordered[kept] = ordered[i];
      nearest[kept] = nearest[i];
      ++kept;
    }
    ordered.resize(kept);
    nearest.resize(kept);
  }
  const std::size_t n = ordered.size();
  // Hamerly's bounds: how far a bin is at most from its centre and at least from every
  // other. While the first stays below the second, the bin keeps its centre without a
  // search; the bounds follow the centres as they move. A search measures every centre
  // (in single precision, channel by channel, which the compiler turns into vector code):
  // saturated pictures put many centres on one value of any channel, so no ordering by a
  // channel prunes well.
  constexpr float kSlack = 1e-3f;
  const std::size_t k_count = centres.size();
  std::vector<float> upper(n, 0);
  std::vector<float> lower(n, 0);
  // Centres padded to whole groups of four with colours infinitely far, never nearest.
  const std::size_t padded = (k_count + 3) / 4 * 4;
  const float kFar = std::numeric_limits<float>::infinity();
  std::vector<float> centre_r(padded, std::numeric_limits<float>::infinity());
  std::vector<float> centre_g(padded, std::numeric_limits<float>::infinity());
  std::vector<float> centre_b(padded, std::numeric_limits<float>::infinity());
  std::vector<std::array<double, 4>> sums(k_count);
  std::vector<float> shift(k_count);
  // Centres by green, so that a search can be limited to the centres whose green alone
  // is near enough: from the second round on, the bin's two nearest centres of the round
  // before bound the distance of its second nearest one now.
  std::vector<int> sorted(k_count);
  std::vector<std::size_t> position(k_count);
  std::vector<float> sorted_g(k_count);
  std::array<std::size_t, 256> green_starts{};  // where each green level starts
  std::vector<int> runner_up(n, -1);
  // The bins' means in single precision, as the searches measure them.
  std::vector<std::array<float, 3>> means(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Bin& bin = ordered[i];
    means[i] = {static_cast<float>(bin.mean[0]), static_cast<float>(bin.mean[1]),
                static_cast<float>(bin.mean[2])};
  }
  for (int round = 0; round < kKMeansRounds; ++round) {
    bool moved = false;
    for (std::size_t k = 0; k < k_count; ++k) sorted[k] = static_cast<int>(k);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
      return centres[static_cast<std::size_t>(a)][1] < centres[static_cast<std::size_t>(b)][1];
    });
    for (std::size_t k = 0; k < k_count; ++k) {
      const auto& centre = centres[static_cast<std::size_t>(sorted[k])];
      centre_r[k] = static_cast<float>(centre[0]);
      centre_g[k] = static_cast<float>(centre[1]);
      centre_b[k] = static_cast<float>(centre[2]);
      sorted_g[k] = centre_g[k];
      position[static_cast<std::size_t>(sorted[k])] = k;
    }
    // Where each whole green level starts among the sorted centres: a bound's search
    // starts there instead of halving the whole list.
    for (std::size_t k = 0, level = 0; level < green_starts.size(); ++level) {
      while (k < k_count && sorted_g[k] < static_cast<float>(level)) ++k;
      green_starts[level] = k;
    }
    // The sorted centres from the first whose green level is that of `value` (none below
    // 0), or (`above`) from the first of the next level on: a range that holds every
    // centre whose green lies from one value to another and a few more, which are farther
    // than the two nearest and so change nothing.
    const auto first_from = [&](float value, bool above) {
      if (!(value >= 0)) return std::size_t{0};
      const std::size_t level = static_cast<std::size_t>(value) + (above ? 1 : 0);
      return level < green_starts.size() ? green_starts[level] : k_count;
    };
    for (std::size_t i = 0; i < n; ++i) {
      const float r = means[i][0];
      const float g = means[i][1];
      const float b = means[i][2];
      const std::size_t had = static_cast<std::size_t>(nearest[i]);
      const auto distance2 = [&](std::size_t k) {
        const std::size_t at = position[k];
        const float dr = r - centre_r[at];
        const float dg = g - centre_g[at];
        const float db = b - centre_b[at];
        return dr * dr + dg * dg + db * db;
      };
      if (round > 0 && upper[i] + kSlack < lower[i]) continue;
      const float had_distance = distance2(had);
      if (round > 0) {
        upper[i] = std::sqrt(had_distance);
        if (upper[i] + kSlack < lower[i]) continue;
      } else if (k_count > 1) {
        // Any other centre bounds the second distance: the nearer, the fewer are measured.
        // The one next to it by green, or the two nearest of the bin before (mostly of
        // the same box) when they are nearer.
        const std::size_t at = position[had];
        int other = sorted[at + 1 < k_count ? at + 1 : at - 1];
        float other_distance = distance2(static_cast<std::size_t>(other));
        if (i > 0) {
          for (const int near_before : {nearest[i - 1], runner_up[i - 1]}) {
            if (near_before < 0 || static_cast<std::size_t>(near_before) == had) continue;
            const float d = distance2(static_cast<std::size_t>(near_before));
            if (d < other_distance) {
              other = near_before;
              other_distance = d;
            }
          }
        }
        runner_up[i] = other;
      }
      std::size_t from = 0;
      std::size_t to = padded;
      if (runner_up[i] >= 0) {
        const float other = distance2(static_cast<std::size_t>(runner_up[i]));
        const float reach = std::sqrt(std::max(had_distance, other)) + kSlack;
        const std::size_t low = first_from(g - reach, false);
        const std::size_t high = std::max(low, first_from(g + reach, true));
        from = low / 4 * 4;
        to = std::min(padded, (high + 3) / 4 * 4);
      }
      // Four lanes side by side, each keeping its best and second best.
      const Float4 rv = {r, r, r, r};
      const Float4 gv = {g, g, g, g};
      const Float4 bv = {b, b, b, b};
      Float4 best4 = {kFar, kFar, kFar, kFar};
      Float4 second4 = best4;
      Int4 index4 = {0, 0, 0, 0};
      Int4 second_index4 = {0, 0, 0, 0};
      const std::int32_t first = static_cast<std::int32_t>(from);
      Int4 at = {first, first + 1, first + 2, first + 3};
      const Int4 four = {4, 4, 4, 4};
      for (std::size_t k = from; k < to; k += 4, at += four) {
        Float4 cr;
        Float4 cg;
        Float4 cb;
        std::memcpy(&cr, centre_r.data() + k, sizeof cr);
        std::memcpy(&cg, centre_g.data() + k, sizeof cg);
        std::memcpy(&cb, centre_b.data() + k, sizeof cb);
        const Float4 dr = rv - cr;
        const Float4 dg = gv - cg;
        const Float4 db = bv - cb;
        const Float4 d = dr * dr + dg * dg + db * db;
        const Int4 better = d < best4;
        const Int4 runner = d < second4;
        second4 = Select(better, best4, Select(runner, d, second4));
        second_index4 = (index4 & better) | (((at & runner) | (second_index4 & ~runner)) & ~better);
        index4 = (at & better) | (index4 & ~better);
        best4 = Select(better, d, best4);
      }
      // Of equally near centres the lowest numbered wins.
      const auto id = [&](std::size_t lane) {
        return sorted[static_cast<std::size_t>(index4[lane])];
      };
      std::size_t lane = 0;
      for (std::size_t j = 1; j < 4; ++j) {
        if (best4[j] < best4[lane] ||
            (best4[j] == best4[lane] && best4[j] < kFar && id(j) < id(lane))) {
          lane = j;
        }
      }
      const std::size_t best_centre = static_cast<std::size_t>(id(lane));
      const float best = best4[lane];
      float second = second4[lane];
      int second_id = second < kFar ? sorted[static_cast<std::size_t>(second_index4[lane])] : -1;
      for (std::size_t j = 0; j < 4; ++j) {
        if (j != lane && best4[j] < second) {
          second = best4[j];
          second_id = id(j);
        }
      }
      runner_up[i] = second_id;
      upper[i] = std::sqrt(best);
      lower[i] = std::sqrt(second);
      const int chosen = static_cast<int>(best_centre);
      if (nearest[i] != chosen) moved = true;
      nearest[i] = chosen;
    }
    if (!moved && round > 0) break;
    std::fill(sums.begin(), sums.end(), std::array<double, 4>{0, 0, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
      const Bin& bin = ordered[i];
      auto& s = sums[static_cast<std::size_t>(nearest[i])];
      for (int c = 0; c < 3; ++c) s[static_cast<std::size_t>(c)] += bin.sum[c];
      s[3] += bin.count;
    }
    std::size_t farthest = 0;
    for (std::size_t k = 0; k < centres.size(); ++k) {
      shift[k] = 0;
      if (sums[k][3] <= 0) continue;  // an emptied cluster keeps its colour
      double moved2 = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const double next = sums[k][c] / sums[k][3];
        moved2 += (next - centres[k][c]) * (next - centres[k][c]);
        centres[k][c] = next;
      }
      shift[k] = static_cast<float>(std::sqrt(moved2));
      if (shift[k] > shift[farthest]) farthest = k;
    }
    float next_farthest = 0;
    for (std::size_t k = 0; k < centres.size(); ++k) {
      if (k != farthest) next_farthest = std::max(next_farthest, shift[k]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(nearest[i]);
      upper[i] += shift[k];
      lower[i] -= k == farthest ? next_farthest : shift[farthest];
    }
  }

  palette = Palette();
  for (const auto& centre : centres) {
    Rgb colour;
    colour.r = static_cast<std::uint8_t>(std::clamp(std::lround(centre[0]), 0L, 255L));
    colour.g = static_cast<std::uint8_t>(std::clamp(std::lround(centre[1]), 0L, 255L));
    colour.b = static_cast<std::uint8_t>(std::clamp(std::lround(centre[2]), 0L, 255L));
    palette.colours[static_cast<std::size_t>(palette.size++)] = colour;
  }
  return palette;
}

}  // namespace velmora::encoder
