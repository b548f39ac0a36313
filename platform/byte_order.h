#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace velmora {

// Eight bytes as one number, the first byte highest: one unaligned load and a byte swap.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
    value = __builtin_bswap64(value);
#else
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFFu);
    value = swapped;
#endif
  }
  return value;
}

}  // namespace velmora
