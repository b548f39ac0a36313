#pragma once

#include "encoder/rgb_image.h"

namespace velmora::encoder {

// Scales an RGB picture to width × height with a separable tent filter that widens with
// the reduction, so that shrinking averages areas and enlarging interpolates linearly.
void ScaleImage(const RgbImage& source, int width, int height, RgbImage& target);

}  // namespace velmora::encoder
