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
  // Every other pixel of every other row is plenty for a 16 × 12 summary.
  const int step = w >= 32 && h >= 24 ? 2 : 1;
  std::array<std::uint8_t, kMaxPictureSide> column_cell;  // thumbnail column of each x
  for (int x = 0; x < w; ++x) {
    column_cell[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 16 / w);
  }
  for (int y = 0; y < h; y += step) {
    const int ty = y * 12 / h;
    const std::uint8_t* p = picture.at(0, y);
    for (int x = 0; x < w; x += step, p += 3 * step) {
      ++histogram[static_cast<std::size_t>(((p[0] >> 6) << 4) | ((p[1] >> 6) << 2) | (p[2] >> 6))];
      const std::size_t t =
          static_cast<std::size_t>(ty * 16 + column_cell[static_cast<std::size_t>(x)]);
      brightness[t] += 299u * p[0] + 587u * p[1] + 114u * p[2];
      ++counts[t];
    }
  }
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
