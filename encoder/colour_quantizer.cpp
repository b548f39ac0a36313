#include "encoder/colour_quantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::encoder {
namespace {

constexpr int kBinBits = 5;
constexpr int kBins = 1 << (3 * kBinBits);
constexpr int kKMeansRounds = 8;
// Above this many pixels the histogram samples every n-th pixel only.
constexpr std::size_t kHistogramPixels = 4u << 20;

struct Bin {
  double count = 0;
  double sum[3] = {0, 0, 0};
  double mean[3] = {0, 0, 0};
};

int BinOf(const std::uint8_t* p) {
  return ((p[0] >> (8 - kBinBits)) << (2 * kBinBits)) | ((p[1] >> (8 - kBinBits)) << kBinBits) |
         (p[2] >> (8 - kBinBits));
}

// Exactly the distinct colours, when there are at most `limit` of them (at most 254): an
// open-addressed table of twice that size, and runs of one colour looked up once.
bool CollectExactColours(std::span<const RgbImage* const> pictures, int limit, Palette& out) {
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
};

void Measure(const std::vector<Bin>& bins, const std::vector<int>& order, Range& range) {
  double count = 0;
  double sum[3] = {0, 0, 0};
  double square[3] = {0, 0, 0};
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const Bin& bin = bins[static_cast<std::size_t>(order[i])];
    count += bin.count;
    for (int c = 0; c < 3; ++c) {
      sum[c] += bin.sum[c];
      square[c] += bin.mean[c] * bin.sum[c];
    }
  }
  range.error = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    const double variance = count > 0 ? square[c] - sum[c] * sum[c] / count : 0;
    range.error += variance;
    if (variance > widest) {
      widest = variance;
      range.axis = c;
    }
  }
  if (range.end - range.begin < 2) range.error = 0;  // one bin cannot be split
}

// Splits a box along its widest channel at the point that leaves the least error.
bool Split(const std::vector<Bin>& bins, std::vector<int>& order, const Range& range, Range& left,
           Range& right) {
  const int axis = range.axis;
  std::sort(order.begin() + static_cast<std::ptrdiff_t>(range.begin),
            order.begin() + static_cast<std::ptrdiff_t>(range.end), [&](int a, int b) {
              return bins[static_cast<std::size_t>(a)].mean[axis] <
                     bins[static_cast<std::size_t>(b)].mean[axis];
            });
  double total_count = 0;
  double total_sum = 0;
  for (std::size_t i = range.begin; i < range.end; ++i) {
    total_count += bins[static_cast<std::size_t>(order[i])].count;
    total_sum += bins[static_cast<std::size_t>(order[i])].sum[axis];
  }
  double count = 0;
  double sum = 0;
  double best = -1;
  std::size_t best_at = range.begin + 1;
  for (std::size_t i = range.begin; i + 1 < range.end; ++i) {
    count += bins[static_cast<std::size_t>(order[i])].count;
    sum += bins[static_cast<std::size_t>(order[i])].sum[axis];
    const double rest_count = total_count - count;
    const double rest_sum = total_sum - sum;
    // Maximising the between-parts term is the same as minimising the error left.
    const double gain = sum * sum / count + (rest_count > 0 ? rest_sum * rest_sum / rest_count : 0);
    if (gain > best) {
      best = gain;
      best_at = i + 1;
    }
  }
  left = {range.begin, best_at, 0, 0};
  right = {best_at, range.end, 0, 0};
  Measure(bins, order, left);
  Measure(bins, order, right);
  return true;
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
  std::size_t counter = 0;
  for (const RgbImage* picture : pictures) {
    const std::uint8_t* p = picture->pixels.data();
    const std::size_t count = picture->pixel_count();
    if (stride == 1) {
      for (std::size_t i = 0; i < count; ++i, p += 3) {
        auto& t = tally[static_cast<std::size_t>(BinOf(p))];
        t[0] += 1;
        t[1] += p[0];
        t[2] += p[1];
        t[3] += p[2];
      }
      continue;
    }
    for (std::size_t i = 0; i < count; ++i, p += 3) {
      if (counter++ % stride != 0) continue;
      auto& t = tally[static_cast<std::size_t>(BinOf(p))];
      t[0] += 1;
      t[1] += p[0];
      t[2] += p[1];
      t[3] += p[2];
    }
  }
  std::vector<Bin> bins(kBins);
  std::vector<int> order;
  for (int i = 0; i < kBins; ++i) {
    const auto& t = tally[static_cast<std::size_t>(i)];
    if (t[0] == 0) continue;
    Bin& bin = bins[static_cast<std::size_t>(i)];
    bin.count = t[0];
    for (int c = 0; c < 3; ++c) {
      bin.sum[c] = t[static_cast<std::size_t>(c) + 1];
      bin.mean[c] = bin.sum[c] / bin.count;
    }
    order.push_back(i);
  }

  // Median cut: split the box holding the most error until there are enough boxes.
  std::vector<Range> boxes;
  Range all{0, order.size(), 0, 0};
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
    Split(bins, order, boxes[worst], left, right);
    boxes[worst] = left;
    boxes.push_back(right);
  }

  // k-means over the bins, weighted by their pixel counts, from the box means.
  std::vector<std::array<double, 3>> centres;
  for (const Range& box : boxes) {
    double count = 0;
    std::array<double, 3> sum = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const Bin& bin = bins[static_cast<std::size_t>(order[i])];
      count += bin.count;
      for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += bin.sum[c];
    }
    for (double& s : sum) s /= count;
    centres.push_back(sum);
  }
  // Each bin starts at the centre of its box: the search below starts from the centre a
  // bin had, so that the green window is narrow from the start.
  std::vector<int> nearest(order.size(), 0);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    for (std::size_t i = boxes[k].begin; i < boxes[k].end; ++i) nearest[i] = static_cast<int>(k);
  }
  for (int round = 0; round < kKMeansRounds; ++round) {
    bool moved = false;
    // Centres by green: the search goes outwards from a bin's green and stops where the
    // green difference alone exceeds the best distance.
    std::vector<std::size_t> by_green(centres.size());
    for (std::size_t k = 0; k < by_green.size(); ++k) by_green[k] = k;
    std::sort(by_green.begin(), by_green.end(),
              [&](std::size_t a, std::size_t b) { return centres[a][1] < centres[b][1]; });
    std::vector<double> greens(by_green.size());
    for (std::size_t k = 0; k < by_green.size(); ++k) greens[k] = centres[by_green[k]][1];
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Bin& bin = bins[static_cast<std::size_t>(order[i])];
      const auto distance = [&](std::size_t k) {
        double d = 0;
        for (int c = 0; c < 3; ++c) {
          const double e = bin.mean[c] - centres[k][static_cast<std::size_t>(c)];
          d += e * e;
        }
        return d;
      };
      std::size_t best_centre = static_cast<std::size_t>(nearest[i]);
      double best = distance(best_centre);
      const auto consider = [&](std::size_t k) {
        const double d = distance(k);
        if (d < best || (d == best && k < best_centre)) {
          best = d;
          best_centre = k;
        }
      };
      const std::size_t start = static_cast<std::size_t>(
          std::lower_bound(greens.begin(), greens.end(), bin.mean[1]) - greens.begin());
      std::size_t up = start;
      std::size_t down = start;
      for (;;) {
        const bool up_open =
            up < greens.size() && (greens[up] - bin.mean[1]) * (greens[up] - bin.mean[1]) <= best;
        const bool down_open =
            down > 0 && (greens[down - 1] - bin.mean[1]) * (greens[down - 1] - bin.mean[1]) <= best;
        if (!up_open && !down_open) break;
        if (up_open) consider(by_green[up++]);
        if (down_open) consider(by_green[--down]);
      }
      const int chosen = static_cast<int>(best_centre);
      if (nearest[i] != chosen) moved = true;
      nearest[i] = chosen;
    }
    if (!moved && round > 0) break;
    std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Bin& bin = bins[static_cast<std::size_t>(order[i])];
      auto& s = sums[static_cast<std::size_t>(nearest[i])];
      for (int c = 0; c < 3; ++c) s[static_cast<std::size_t>(c)] += bin.sum[c];
      s[3] += bin.count;
    }
    for (std::size_t k = 0; k < centres.size(); ++k) {
      if (sums[k][3] <= 0) continue;  // an emptied cluster keeps its colour
      for (std::size_t c = 0; c < 3; ++c) centres[k][c] = sums[k][c] / sums[k][3];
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
