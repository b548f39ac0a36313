#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmora {

// A plane being painted by the image tree: width x height bytes, row stride width.
struct PaintPlane {
  std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Row fills of a size known at compile time become plain stores.
template <std::uint32_t kSide>
void FillRowsOf(std::uint8_t* row, std::uint32_t stride, std::uint8_t index) {
  for (std::uint32_t r = 0; r < kSide; ++r, row += stride) std::memset(row, index, kSide);
}

// Fills the square of `side` pixels at (x, y) with `index`, clipped to the plane: one run of
// bytes per row.
inline void FillSquare(const PaintPlane& plane, std::uint32_t x, std::uint32_t y,
                       std::uint64_t side, std::uint8_t index) {
  if (x >= plane.width || y >= plane.height) return;
  if (side <= 16 && x + side <= plane.width && y + side <= plane.height) {
    std::uint8_t* corner = plane.pixels + static_cast<std::size_t>(y) * plane.width + x;
    switch (side) {
      case 1:
        *corner = index;
        return;
      case 2:
        return FillRowsOf<2>(corner, plane.width, index);
      case 4:
        return FillRowsOf<4>(corner, plane.width, index);
      case 8:
        return FillRowsOf<8>(corner, plane.width, index);
      default:
        return FillRowsOf<16>(corner, plane.width, index);
    }
  }
  const auto x_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(x + side, plane.width));
  const auto y_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(y + side, plane.height));
  std::uint8_t* row = plane.pixels + static_cast<std::size_t>(y) * plane.width + x;
  for (std::uint32_t r = y; r < y_end; ++r, row += plane.width) {
    std::memset(row, index, x_end - x);
  }
}

// Writes the four pixels of a 2x2 block in the order top-left, top-right, bottom-left,
// bottom-right; a negative value leaves its pixel as it is, and pixels outside the plane
// are not written.
inline void Paint2x2(const PaintPlane& plane, std::uint32_t x, std::uint32_t y,
                     const int (&values)[4]) {
  if (x >= plane.width || y >= plane.height) return;
  std::uint8_t* top = plane.pixels + static_cast<std::size_t>(y) * plane.width + x;
  const bool right = x + 1 < plane.width;
  const bool below = y + 1 < plane.height;
  if (values[0] >= 0) top[0] = static_cast<std::uint8_t>(values[0]);
  if (right && values[1] >= 0) top[1] = static_cast<std::uint8_t>(values[1]);
  if (below) {
    std::uint8_t* bottom = top + plane.width;
    if (values[2] >= 0) bottom[0] = static_cast<std::uint8_t>(values[2]);
    if (right && values[3] >= 0) bottom[1] = static_cast<std::uint8_t>(values[3]);
  }
}

}  // namespace velmora
