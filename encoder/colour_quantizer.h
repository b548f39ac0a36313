#pragma once

#include <span>

#include "encoder/palette.h"
#include "encoder/rgb_image.h"

namespace velmora::encoder {

// Finds a palette of at most `max_colours` colours for a group of pictures (the frames of
// one scene). Pictures with that few distinct colours get exactly those colours; others get
// a median cut of their colour histogram, refined by k-means. `exact` (when given) tells
// which of the two it was.
Palette QuantizeColours(std::span<const RgbImage* const> pictures, int max_colours,
                        bool* exact = nullptr);

}  // namespace velmora::encoder
