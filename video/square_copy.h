#pragma once

#include <cstdint>

namespace velmora {

// One copied square: S x S pixels at (x, y) of the current plane, taken from (x - vx, y - vy)
// of a reference plane. Positions are 64-bit: a block-copy list can move them far outside
// the frame.
struct CopySquare {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t size = 0;
  int vx = 0;
  int vy = 0;
};

// Copies the square row by row with linear addresses (row x width + column), so a square
// that crosses the left or right edge continues on the neighbouring row. Bytes whose
// destination or source address lies outside the width x height bytes of the planes are
// left out; the rest of the square is copied.
void CopySquareClipped(std::uint8_t* current, const std::uint8_t* reference, int width, int height,
                       const CopySquare& square);

}  // namespace velmora
