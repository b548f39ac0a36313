/*
 * Copies a shown frame's indices and colours into a picture of its own, enlarging it by repeating
 * pixels, so the result no longer depends on the frame's memory.
 */
#include "display/screenshot/indexed_picture.h"

#include <cstddef>
#include <new>

namespace velmora {

bool PictureOfShownFrame(const ShownPicture& shown, int scale, IndexedPicture& out) {
  out = IndexedPicture{};
  if (shown.indices == nullptr || shown.colours == nullptr || shown.width <= 0 ||
      shown.height <= 0 || scale < 1 || scale > kMaxScreenshotScale) {
    return false;
  }
  const auto width = static_cast<std::size_t>(shown.width);
  const auto height = static_cast<std::size_t>(shown.height);
  const auto factor = static_cast<std::size_t>(scale);
  try {
    // A 320 x 200 frame at scale 2 needs 640 * 400 = 256000 bytes. The sizes are set only after
    // this succeeds, so a failure leaves the picture empty.
    out.indices.resize(width * factor * height * factor);
  } catch (const std::bad_alloc&) {
    out = IndexedPicture{};
    return false;
  }
  out.width = shown.width * scale;
  out.height = shown.height * scale;
  out.colours = shown.colours->rgb;
  // Nearest neighbour by whole factors: each source pixel becomes a square of equal indices.
  const std::size_t out_width = width * factor;
  for (std::size_t y = 0; y < height * factor; ++y) {
    // Source rows are packed without padding. At scale 2, output rows 4 and 5 both read source row
    // 2, and columns follow the same division.
    const std::uint8_t* from = shown.indices + (y / factor) * width;
    std::uint8_t* to = out.indices.data() + y * out_width;
    for (std::size_t x = 0; x < out_width; ++x) to[x] = from[x / factor];
  }
  return true;
}

}  // namespace velmora
