#include "video/square_copy.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

// Floor of a / b for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The rows i (0 <= i < size) whose run [start + i * width, + size) touches [0, total).
struct RowRange {
  std::int64_t first;
  std::int64_t end;
};

RowRange RowsInside(std::int64_t start, std::int64_t width, std::int64_t size, std::int64_t total) {
  // start + i * width + size > 0, and start + i * width < total.
  const std::int64_t first = FloorDiv(-start - size, width) + 1;
  const std::int64_t end = -FloorDiv(start - total, width);
  return {std::max<std::int64_t>(first, 0), std::min(end, size)};
}

// Row copies of a size known at compile time become plain moves.
template <int kSize>
void CopyRowsOf(std::uint8_t* to, const std::uint8_t* from, std::int64_t stride) {
  for (int row = 0; row < kSize; ++row, to += stride, from += stride) {
    std::memcpy(to, from, kSize);
  }
}

void CopyRows(std::uint8_t* to, const std::uint8_t* from, std::int64_t stride, std::int64_t size) {
  switch (size) {
    case 1:
      return CopyRowsOf<1>(to, from, stride);
    case 2:
      return CopyRowsOf<2>(to, from, stride);
    case 4:
      return CopyRowsOf<4>(to, from, stride);
    case 8:
      return CopyRowsOf<8>(to, from, stride);
    case 16:
      return CopyRowsOf<16>(to, from, stride);
    default:
      for (std::int64_t row = 0; row < size; ++row, to += stride, from += stride) {
        std::memcpy(to, from, static_cast<std::size_t>(size));
      }
  }
}

bool WhollyInside(std::int64_t start, std::int64_t width, std::int64_t size, std::int64_t total) {
  return start >= 0 && size <= width && start + (size - 1) * width + size <= total;
}

// Takes `bytes` off the budget when it holds that many.
bool Spend(std::uint64_t& budget, std::int64_t bytes) {
  const auto wanted = static_cast<std::uint64_t>(bytes);
  if (wanted > budget) return false;
  budget -= wanted;
  return true;
}

}  // namespace

bool CopySquareClipped(std::uint8_t* current, const std::uint8_t* reference, int width, int height,
                       const CopySquare& square, std::uint64_t& budget) {
  const std::int64_t w = width;
  const std::int64_t total = w * height;
  if (total <= 0 || square.size <= 0) return true;

  // |y| stays below 2^47 and w below 2^16, so these products cannot overflow.
  const std::int64_t dst_start = square.y * w + square.x;
  const std::int64_t src_start = (square.y - square.vy) * w + square.x - square.vx;
  // Every byte written at address a comes from a - shift, whichever row of the square writes it.
  const std::int64_t shift = dst_start - src_start;

  if (square.size >= w) {
    // Consecutive rows overlap or touch: the square is one run from its first byte to the end
    // of its last row, cut to the addresses where both ends lie inside the planes.
    const std::int64_t lo = std::max({dst_start, std::int64_t{0}, shift});
    const std::int64_t hi =
        std::min({dst_start + (square.size - 1) * w + square.size, total, total + shift});
    if (lo >= hi) return true;
    if (!Spend(budget, hi - lo)) return false;
    std::memcpy(current + lo, reference + (lo - shift), static_cast<std::size_t>(hi - lo));
    return true;
  }

  if (WhollyInside(dst_start, w, square.size, total) &&
      WhollyInside(src_start, w, square.size, total)) {
    if (!Spend(budget, square.size * square.size)) return false;
    CopyRows(current + dst_start, reference + src_start, w, square.size);
    return true;
  }
  // Narrower than the plane: the rows are apart, and at most height + 1 of them touch it.
  const RowRange dst_rows = RowsInside(dst_start, w, square.size, total);
  const RowRange src_rows = RowsInside(src_start, w, square.size, total);
  const std::int64_t first = std::max(dst_rows.first, src_rows.first);
  const std::int64_t end = std::min(dst_rows.end, src_rows.end);
  if (first >= end) return true;
  if (!Spend(budget, (end - first) * square.size)) return false;

  for (std::int64_t i = first; i < end; ++i) {
    const std::int64_t dst = dst_start + i * w;
    const std::int64_t src = src_start + i * w;
    const std::int64_t lo = std::max({std::int64_t{0}, -dst, -src});
    const std::int64_t hi = std::min({square.size, total - dst, total - src});
    if (lo >= hi) continue;
    std::memcpy(current + (dst + lo), reference + (src + lo), static_cast<std::size_t>(hi - lo));
  }
  return true;
}

}  // namespace velmora
