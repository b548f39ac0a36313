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
//
// The work is what the square can change, never more: every byte it writes gets the reference
// byte one fixed distance away, so rows that land on the same bytes again (a square at least as
// wide as the plane) are one run, copied once. A square therefore moves at most one plane plus
// one row of bytes, whatever its size.
//
// `budget` is the number of bytes the caller still allows: a square that would move more copies
// nothing and returns false; otherwise its bytes are taken off the budget.
bool CopySquareClipped(std::uint8_t* current, const std::uint8_t* reference, int width, int height,
                       const CopySquare& square, std::uint64_t& budget);

}  // namespace velmora
