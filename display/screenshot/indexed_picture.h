#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/frame_seeker.h"

namespace velmora {

// A picture of palette indices with its 256 colours: what a screenshot keeps of a frame, so
// that it is lossless and small.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width x height, rows top to bottom
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
};

// The largest picture a screenshot makes: the largest frame the decoder shows, doubled by zoom
// and drawn at up to 4 device pixels a pixel.
inline constexpr int kMaxScreenshotScale = 8;

// The shown frame at its own size (`scale` 1) or each pixel repeated `scale` times in both
// directions (the shown size: zoom times the display's pixels per pixel). False, leaving `out`
// empty, without a picture or with a scale outside 1 to kMaxScreenshotScale, or when memory
// runs out.
bool PictureOfShownFrame(const ShownPicture& shown, int scale, IndexedPicture& out);

}  // namespace velmora
