#pragma once

#include <array>
#include <vector>

#include "encoder/rgb_image.h"

namespace velmora::encoder {

// A small summary of a picture used to notice cuts: a coarse colour histogram and a
// 16 × 12 thumbnail of its brightness.
struct PictureSignature {
  std::array<float, 64> histogram{};  // 4 × 4 × 4 RGB cells, summing to 1
  std::array<float, 16 * 12> thumbnail{};
};

PictureSignature SignatureOf(const RgbImage& picture);

// How different two pictures look, 0 (same) to 1 (nothing in common): the larger of the
// histogram distance and the thumbnail difference.
float SceneDistance(const PictureSignature& a, const PictureSignature& b);

// Tells when a new scene starts. `threshold` 0-1; lower finds more cuts.
class SceneDetector {
 public:
  explicit SceneDetector(float threshold) : threshold_(threshold) {}
  // True for the first picture and for every picture that starts a new scene.
  bool IsCut(const PictureSignature& signature);

 private:
  float threshold_;
  bool have_previous_ = false;
  PictureSignature previous_;
};

}  // namespace velmora::encoder
