/*
 * Resamples a picture in two passes, across each source row and then down the columns of the
 * result. MakeTaps works out each axis once, as a run of neighbouring samples and integer weights
 * for every output position, and both passes only multiply and add from those tables. The
 * intermediate buffer has the new width but the old height, so the horizontal pass must finish
 * first.
 */
#include "encoder/image_scaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::encoder {
namespace {

// Weights of the source samples that make each output sample, in 1/65536.
struct Taps {
  std::vector<int> first;   // first source index per output sample
  std::vector<int> count;   // number of taps per output sample
  std::vector<int> weight;  // count[i] weights per output sample, concatenated
  std::vector<int> offset;  // where output sample i's weights start
};

Taps MakeTaps(int from, int to) {
  Taps taps;
  const double scale = static_cast<double>(from) / to;
  const double support = std::max(1.0, scale);
  for (int i = 0; i < to; ++i) {
    // Pixel centres lie at half positions, so both grids cover the same extent: going from 4 to 2,
    // output 0 is centred on source 0.5.
    const double centre = (i + 0.5) * scale - 0.5;
    // Both bounds leave out samples exactly at the support distance, whose weight would be zero.
    // For 4 to 2 and output 0 the range -1 to 2 is cut to 0 to 2; dividing by sum makes up for the
    // lost tap.
    const int lo = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    const int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    std::vector<double> w;
    double sum = 0;
    for (int s = lo; s <= hi; ++s) {
      const double v = std::max(0.0, 1.0 - std::abs(s - centre) / support);
      w.push_back(v);
      sum += v;
    }
    int first = lo;
    if (sum <= 0) {  // the centre fell between two samples at the edge
      first = std::clamp(static_cast<int>(std::lround(centre)), 0, from - 1);
      w.assign(1, 1.0);
      sum = 1;
    }
    taps.first.push_back(first);
    taps.count.push_back(static_cast<int>(w.size()));
    taps.offset.push_back(static_cast<int>(taps.weight.size()));
    int total = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
      const int q = static_cast<int>(std::lround(w[k] / sum * 65536.0));
      taps.weight.push_back(q);
      total += q;
    }
    // Rounding can miss 65536, so the first tap takes the difference and flat areas keep their
    // exact value. For 3 to 1 the weights 18725, 28087, 18725 add up to 65537, and the first
    // becomes 18724.
    taps.weight[static_cast<std::size_t>(taps.offset.back())] += 65536 - total;
  }
  return taps;
}

}  // namespace

void ScaleImage(const RgbImage& source, int width, int height, RgbImage& target) {
  if (source.width == width && source.height == height) {
    target = source;
    return;
  }
  const Taps horizontal = MakeTaps(source.width, width);
  const Taps vertical = MakeTaps(source.height, height);
  // Horizontal pass into 16.16 intermediate rows, then the vertical pass.
  std::vector<int> middle(static_cast<std::size_t>(width) *
                          static_cast<std::size_t>(source.height) * 3);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t xi = static_cast<std::size_t>(x);
      int acc[3] = {0, 0, 0};
      const int* w = horizontal.weight.data() + horizontal.offset[xi];
      for (int k = 0; k < horizontal.count[xi]; ++k) {
        const std::uint8_t* p = source.at(horizontal.first[xi] + k, y);
        for (int c = 0; c < 3; ++c) acc[c] += p[c] * w[k];
      }
      int* m =
          middle.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + xi) * 3;
      // A full 255 becomes 65280 here; the 8 fraction bits kept spare the second pass a rounding
      // to whole levels.
      for (int c = 0; c < 3; ++c) m[c] = (acc[c] + 128) >> 8;  // 8.8 fixed point
    }
  }
  // The source is no longer read from here on; the vertical pass needs only middle.
  target.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    const std::size_t yi = static_cast<std::size_t>(y);
    const int* w = vertical.weight.data() + vertical.offset[yi];
    for (int x = 0; x < width; ++x) {
      // 65280 * 65536 exceeds a 32-bit int, hence the wider sum.
      long long acc[3] = {0, 0, 0};
      for (int k = 0; k < vertical.count[yi]; ++k) {
        const int* m = middle.data() + (static_cast<std::size_t>(vertical.first[yi] + k) *
                                            static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)) *
                                           3;
        for (int c = 0; c < 3; ++c) acc[c] += static_cast<long long>(m[c]) * w[k];
      }
      std::uint8_t* out = target.at(x, y);
      for (int c = 0; c < 3; ++c) {
        // Drops 8 + 16 fraction bits, with half a unit added to round to nearest.
        out[c] =
            static_cast<std::uint8_t>(std::clamp<long long>((acc[c] + (1LL << 23)) >> 24, 0, 255));
      }
    }
  }
}

}  // namespace velmora::encoder
