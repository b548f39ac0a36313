#include "encoder/scene_detector.h"

#include <algorithm>
#include <cmath>

namespace velmora::encoder {

PictureSignature SignatureOf(const RgbImage& picture) {
  PictureSignature signature;
  // Counted in integers (brightness in thousandths), turned into the summary at the end.
  std::array<std::uint32_t, 64> histogram{};
  std::array<std::uint64_t, 16 * 12> brightness{};
  std::array<std::uint32_t, 16 * 12> counts{};
  const int w = picture.width;
  const int h = picture.height;
  // Every fourth pixel of every fourth row is plenty for a 16 × 12 summary once a thumbnail
  // cell holds 16 of them or more (25 at 320 × 240); smaller pictures are sampled more
  // densely, every other pixel of every other row, or all.
  const int step = w >= 256 && h >= 192 ? 4 : w >= 32 && h >= 24 ? 2 : 1;
  // Where each of the 16 thumbnail columns ends among the sampled x (x * 16 / w is the
  // column of x), so that a row is summed column by column in registers.
  std::array<int, 16> column_end{};
  {
    int x = 0;
    for (int column = 0; column < 16; ++column) {
      while (x < w && x * 16 / w == column) x += step;
      column_end[static_cast<std::size_t>(column)] = x;
    }
  }
  // Two histograms taken in turn: neighbouring pixels mostly fall in one cell, and
  // counting them into one would wait on every increment before.
  std::array<std::uint32_t, 64> other{};
  for (int y = 0; y < h; y += step) {
    const int ty = y * 12 / h;
    const std::uint8_t* row = picture.at(0, y);
    int x = 0;
    for (int column = 0; column < 16; ++column) {
      const int end = column_end[static_cast<std::size_t>(column)];
      std::uint32_t sum = 0;  // at most 256 pixels of at most 255000
      const int from = x;
      for (; x + step < end; x += 2 * step) {
        const std::uint8_t* p = row + 3 * x;
        const std::uint8_t* q = p + 3 * step;
        ++histogram[static_cast<std::size_t>(((p[0] >> 6) << 4) | ((p[1] >> 6) << 2) |
                                             (p[2] >> 6))];
        ++other[static_cast<std::size_t>(((q[0] >> 6) << 4) | ((q[1] >> 6) << 2) | (q[2] >> 6))];
        sum += 299u * p[0] + 587u * p[1] + 114u * p[2] + 299u * q[0] + 587u * q[1] + 114u * q[2];
      }
      for (; x < end; x += step) {
        const std::uint8_t* p = row + 3 * x;
        ++histogram[static_cast<std::size_t>(((p[0] >> 6) << 4) | ((p[1] >> 6) << 2) |
                                             (p[2] >> 6))];
        sum += 299u * p[0] + 587u * p[1] + 114u * p[2];
      }
      const std::size_t t = static_cast<std::size_t>(ty * 16 + column);
      brightness[t] += sum;
      counts[t] += static_cast<std::uint32_t>((x - from) / step);
    }
  }
  for (std::size_t i = 0; i < histogram.size(); ++i) histogram[i] += other[i];
  std::uint32_t counted = 0;
  for (std::uint32_t v : histogram) counted += v;
  const float total = static_cast<float>(std::max<std::uint32_t>(counted, 1));
  for (std::size_t i = 0; i < histogram.size(); ++i) {
    signature.histogram[i] = static_cast<float>(histogram[i]) / total;
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0) {
      signature.thumbnail[i] =
          static_cast<float>(static_cast<double>(brightness[i]) / 1000.0 / counts[i]);
    }
  }
  return signature;
}

float SceneDistance(const PictureSignature& a, const PictureSignature& b) {
  float histogram = 0;
  for (std::size_t i = 0; i < a.histogram.size(); ++i)
    histogram += std::abs(a.histogram[i] - b.histogram[i]);
  histogram *= 0.5f;
  float thumbnail = 0;
  for (std::size_t i = 0; i < a.thumbnail.size(); ++i)
    thumbnail += std::abs(a.thumbnail[i] - b.thumbnail[i]);
  thumbnail /=
      static_cast<float>(a.thumbnail.size()) * 64.0f;  // a mean step of 64 levels counts as 1
  return std::min(1.0f, std::max(histogram, thumbnail));
}

bool SceneDetector::IsCut(const PictureSignature& signature) {
  const bool cut = !have_previous_ || SceneDistance(previous_, signature) > threshold_;
  previous_ = signature;
  have_previous_ = true;
  return cut;
}

}  // namespace velmora::encoder
