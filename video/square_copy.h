#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The common case of CopySquareClipped, inline: a square of kSize pixels whose destination and
// source lie wholly inside the planes, copied with moves of a size known at compile time. False
// when the square is not wholly inside or the budget cannot pay for it, and nothing is copied:
// CopySquareClipped then decides.
template <std::int64_t kSize>
inline bool CopyInsideSquare(std::uint8_t* current, const std::uint8_t* reference, int width,
                             int height, const CopySquare& square, std::uint64_t& budget) {
  const std::int64_t w = width;
  const std::int64_t h = height;
  if (w < kSize || h < kSize) return false;
  const auto inside = [w, h](std::int64_t x, std::int64_t y) {
    return static_cast<std::uint64_t>(x) <= static_cast<std::uint64_t>(w - kSize) &&
           static_cast<std::uint64_t>(y) <= static_cast<std::uint64_t>(h - kSize);
  };
  const std::int64_t from_x = square.x - square.vx;
  const std::int64_t from_y = square.y - square.vy;
  if (!inside(square.x, square.y) || !inside(from_x, from_y)) return false;
  constexpr auto kBytes = static_cast<std::uint64_t>(kSize * kSize);
  if (budget < kBytes) return false;
  budget -= kBytes;
  std::uint8_t* to = current + (square.y * w + square.x);
  const std::uint8_t* from = reference + (from_y * w + from_x);
#pragma GCC unroll 16
  for (std::int64_t row = 0; row < kSize; ++row, to += w, from += w) {
    std::memcpy(to, from, static_cast<std::size_t>(kSize));
  }
  return true;
}

}  // namespace velmora
