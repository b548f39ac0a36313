#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/g726_core.h"
#include "audio/interpolation_filter.h"

namespace velmora {

// Decodes audio chunks coded with G.726 at 24 kbit/s: 3-bit code words packed most
// significant bit first, in the bare layout (code bytes only) or the primed layout (a flag
// byte or not, a 16-bit big-endian initial value that primes the coder, then code bytes).
// Every chunk starts from a fresh coder state; only the rate-doubling filter runs on from
// chunk to chunk, for the life of the decoder.
//
// Both calls write `count` samples of `sample_width` bits to `output`: 16 gives native signed
// 16-bit PCM, 8 gives G.711 A-law bytes. With `interpolate`, every code word gives two samples
// through the filter; an odd count ends with the first sample of the last pair. They return the
// source bytes used, or 0 for failure with nothing written (a width other than 8 or 16, an
// output smaller than count samples).
//
// A chunk too short for its count decodes the code words it holds and writes silence (0) for
// the rest, without running the filter for them; the result counts the bytes used. A bare chunk
// with no byte at all fails, and so does a primed chunk too short for its initial value.
class G726Decoder {
 public:
  // Fresh coder, then the code words. Fails for count <= 0.
  std::size_t DecodeBareChunk(std::span<const std::uint8_t> source, std::int32_t count,
                              std::int32_t sample_width, std::span<std::byte> output,
                              bool interpolate);

  // First byte with bits 7 and 6 set: a silent chunk of count zeros, result 1, filter left
  // alone. Bit 7 set alone: that byte starts the initial value. Bit 7 clear: a flag byte, the
  // initial value follows. The coder is primed by encoding the initial value 20 times. With
  // count <= 0 only the header is read and its size returned.
  std::size_t DecodePrimedChunk(std::span<const std::uint8_t> source, std::int32_t count,
                                std::int32_t sample_width, std::span<std::byte> output,
                                bool interpolate);

  const InterpolationFilter& filter() const { return filter_; }

  // Times the initial value of a primed chunk is run through the encoder.
  static constexpr int kPrimingSteps = 20;

 private:
  // How a chunk's fresh coder is primed: the value encoded `steps` times (none for bare).
  struct Priming {
    int steps = 0;
    std::int16_t value = 0;
  };

  std::size_t DecodeCodeWords(const Priming& priming, std::span<const std::uint8_t> codes,
                              std::int32_t count, std::int32_t sample_width,
                              std::span<std::byte> output, bool interpolate);
  template <bool kAlaw, bool kInterpolate>
  std::size_t DecodeCodeWordsAs(const Priming& priming, std::span<const std::uint8_t> codes,
                                std::int32_t count, std::span<std::byte> output);

  InterpolationFilter filter_;
};

}  // namespace velmora
