#pragma once

#include <bit>
#include <cstdint>

namespace velmora::encoder {

// Four 32-bit lanes that GCC and Clang keep in one vector register and compute on at once
// (their vector extension: plain C++ elsewhere, one instruction per operation on x86-64
// and ARM). Comparisons give lanes of all ones or zeros.
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Float4 = float __attribute__((vector_size(16)));

inline Int4 Max(Int4 a, Int4 b) {
  const Int4 greater = a > b;
  return (a & greater) | (b & ~greater);
}

inline Int4 Min(Int4 a, Int4 b) {
  const Int4 less = a < b;
  return (a & less) | (b & ~less);
}

inline Float4 Select(Int4 mask, Float4 yes, Float4 no) {
  return std::bit_cast<Float4>((std::bit_cast<Int4>(yes) & mask) |
                               (std::bit_cast<Int4>(no) & ~mask));
}

}  // namespace velmora::encoder
