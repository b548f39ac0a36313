#pragma once

#include <cstdlib>

namespace velmora {

// Calls `plot(x, y)` for each pixel of a one-pixel line from `x0, y0` towards `x1, y1`,
// leaving out the end point (so that lines drawn end to end do not overlap).
template <typename Plot>
void ForEachLinePoint(int x0, int y0, int x1, int y1, Plot plot) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1;
  const int step_y = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  while (x0 != x1 || y0 != y1) {
    plot(x0, y0);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += step_x;
    }
    if (twice <= dx) {
      error += dx;
      y0 += step_y;
    }
  }
}

}  // namespace velmora
