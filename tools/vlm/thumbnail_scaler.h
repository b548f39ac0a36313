#pragma once

#include <cstdint>
#include <span>

namespace velmora::vlm {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size a width x height picture takes in a box of `box` x `box` pixels. A picture larger
// than the box shrinks to fit it, keeping its shape, each side at least 1 pixel; a smaller one
// grows by the largest whole factor that still fits, so that its pixels stay sharp squares as
// the player's zoom keeps them. Sides of 0 or less give 0 x 0.
PictureSize ThumbnailSize(int width, int height, int box);

// Scales an RGB24 picture (3 bytes a pixel, rows top to bottom) of `from_size` into `to` of
// `to_size`. Each pixel of `to` is the average of the area of `from` it covers, weighted by
// how much of each pixel lies inside it: shrinking blends a fine pattern into its mean colour
// instead of picking stray pixels of it, and growing by a whole factor repeats every pixel
// exactly. `from` and `to` hold at least 3 bytes a pixel of their sizes.
void ScaleRgb(std::span<const std::uint8_t> from, PictureSize from_size, std::span<std::uint8_t> to,
              PictureSize to_size);

}  // namespace velmora::vlm
