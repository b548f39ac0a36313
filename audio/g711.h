#pragma once

#include <bit>
#include <cstdint>

namespace velmora {

// ITU-T G.711 A-law encoding of a 16-bit linear sample: the sample is taken as 13 bits (shifted
// right by 3), split into sign, 3-bit segment and 4-bit step, and the even bits are inverted.
constexpr std::uint8_t LinearToAlaw(std::int16_t sample) {
  std::int32_t value = sample >> 3;
  std::uint8_t mask = 0xD5;  // sign bit set for values >= 0, even bits inverted
  if (value < 0) {
    mask = 0x55;
    value = -value - 1;
  }
  const auto magnitude = static_cast<std::uint32_t>(value);  // 0 ... 4095
  // Segment 0 and 1 share the step size; from segment 1 on the leading one is implied.
  const std::uint32_t segment = std::bit_width(magnitude | 0x1Fu) - 5;  // 0 ... 7
  const std::uint32_t step = segment == 0 ? (magnitude >> 1) : (magnitude >> segment);
  const auto code = static_cast<std::uint8_t>((segment << 4) | (step & 0x0Fu));
  return static_cast<std::uint8_t>(code ^ mask);
}

}  // namespace velmora
