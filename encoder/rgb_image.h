#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::encoder {

// An 8-bit RGB picture, rows top to bottom, three bytes per pixel, no row padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::size_t pixel_count() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  void Resize(int w, int h) {
    width = w;
    height = h;
    pixels.resize(pixel_count() * 3);
  }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                               3;
  }
  std::uint8_t* at(int x, int y) {
    return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                               3;
  }
};

// Largest picture the readers accept; the file stores 16-bit sizes, and anything bigger
// than this is far beyond what the handhelds show and would only waste memory.
inline constexpr int kMaxPictureSide = 4096;

}  // namespace velmora::encoder
