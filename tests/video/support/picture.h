/*
 * Holds a plane of palette indices that tests can fill, compare and print on failure. Pixel (x, y)
 * is element y * width + x, so (2, 1) in a picture 5 wide is element 7.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace velmora::testing {

// A plane of palette indices, row stride width.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Picture() = default;
  Picture(int w, int h, std::uint8_t fill = 0)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  // Coordinates are not checked and must lie inside the picture.
  std::uint8_t& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // Sizes count too: a 2x3 and a 3x2 picture with equal pixels differ.
  friend bool operator==(const Picture&, const Picture&) = default;
};

// Row by row, for test failure messages.
inline void PrintTo(const Picture& picture, std::ostream* out) {
  *out << picture.width << "x" << picture.height;
  for (int y = 0; y < picture.height; ++y) {
    *out << "\n ";
    // Without int{}, the stream would print the index as a character.
    for (int x = 0; x < picture.width; ++x) *out << ' ' << int{picture.at(x, y)};
  }
}

}  // namespace velmora::testing
