#include "encoder/scene_detector.h"

#include <algorithm>
#include <cmath>

namespace velmora::encoder {

PictureSignature SignatureOf(const RgbImage& picture) {
  PictureSignature signature;
  std::array<float, 16 * 12> counts{};
  const int w = picture.width;
  const int h = picture.height;
  // Every other pixel of every other row is plenty for a 16 × 12 summary.
  const int step = w >= 32 && h >= 24 ? 2 : 1;
  std::array<std::uint8_t, kMaxPictureSide> column_cell;  // thumbnail column of each x
  for (int x = 0; x < w; ++x)
    column_cell[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 16 / w);
  for (int y = 0; y < h; y += step) {
    const int ty = y * 12 / h;
    const std::uint8_t* p = picture.at(0, y);
    for (int x = 0; x < w; x += step, p += 3 * step) {
      const std::size_t cell =
          static_cast<std::size_t>(((p[0] >> 6) << 4) | ((p[1] >> 6) << 2) | (p[2] >> 6));
      signature.histogram[cell] += 1.0f;
      const std::size_t t =
          static_cast<std::size_t>(ty * 16 + column_cell[static_cast<std::size_t>(x)]);
      signature.thumbnail[t] += 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
      counts[t] += 1.0f;
    }
  }
  float counted = 0;
  for (float v : signature.histogram) counted += v;
  for (float& v : signature.histogram) v /= std::max(counted, 1.0f);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0) signature.thumbnail[i] /= counts[i];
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
