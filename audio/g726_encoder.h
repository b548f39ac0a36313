#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// The G.726 24 kbit/s encoder in the two chunk layouts the decoder reads. Each sample becomes
// one 3-bit code word (the samples are 16-bit linear PCM, coded as 14 bits); a chunk that is to
// be played with rate doubling carries the coded samples only, half as many as it plays. Each
// call returns the bytes written, or 0 when `out` is too small (nothing is written then).

// Bytes of n code words.
constexpr std::size_t G726CodeBytes(std::size_t code_words) {
  return (3 * code_words + 7) / 8;
}

// Bytes of a primed chunk: the flag byte is left out when the initial value's high byte has
// bit 7 set and bit 6 clear (values -32768 ... -16385), which the decoder tells apart.
std::size_t G726PrimedChunkBytes(std::size_t code_words, std::int16_t initial_value);

// Bare layout: code words from a fresh coder. Fails for no samples.
std::size_t EncodeG726BareChunk(std::span<const std::int16_t> samples, std::span<std::uint8_t> out);

// Primed layout: the initial value, then code words from a coder primed with it exactly as the
// decoder primes its own. Starting near the first sample avoids the coder's slow start.
std::size_t EncodeG726PrimedChunk(std::span<const std::int16_t> samples, std::int16_t initial_value,
                                  std::span<std::uint8_t> out);

// A primed-layout chunk that decodes to silence (one byte).
std::size_t EncodeG726SilentChunk(std::span<std::uint8_t> out);

}  // namespace velmora
