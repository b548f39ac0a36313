#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "video/video_palette.h"

namespace velmora {

// The colour of every stream index as the screen would show it now: through the slot map on a
// screen with a hardware palette, straight from the colour table otherwise. Black before the
// palette has a colour table.
struct RgbTable {
  std::array<std::array<std::uint8_t, 3>, 256> rgb{};
};
RgbTable RgbTableOf(const VideoPalette& palette);

// Bytes of one frame as RGB24: width x height x 3, rows top to bottom.
inline std::size_t RgbFrameSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// Converts a plane of palette indices to R, G, B bytes; `rgb` holds 3 bytes per index.
void ConvertToRgb(const RgbTable& table, std::span<const std::uint8_t> indices,
                  std::span<std::uint8_t> rgb);

}  // namespace velmora
