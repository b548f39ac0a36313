#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The layout of an audio fuzzer input, shared by the fuzzer and the seed maker:
//   byte 0   decoder (bits 0-1: bare, primed, IMA, all three), rate doubling (bit 2), IMA
//            code-word width (bits 3-5, 0-7: 2-5 are valid), IMA channels (bit 6: 1 or 2,
//            bit 7 set: 0 or 3, both invalid)
//   byte 1-2 count, signed 16 bits, big-endian, folded into -64 ... 8191
//   byte 3   sample width: below 200 even 16, odd 8; from 200 on the value - 200 itself
//   byte 4   output size: count samples less (byte & 3), so that short outputs are refused
//   rest     the chunk payload, given in a buffer of exactly its size
namespace velmora::fuzzing {

inline constexpr std::size_t kAudioHeaderBytes = 5;
inline constexpr std::int32_t kMaxFuzzCount = 8191;

enum AudioFuzzDecoder : std::uint8_t { kFuzzBare = 0, kFuzzPrimed = 1, kFuzzIma = 2, kFuzzAll = 3 };

inline std::vector<std::uint8_t> AudioFuzzInput(AudioFuzzDecoder decoder, bool interpolate,
                                                unsigned width, unsigned channels,
                                                std::int16_t count,
                                                const std::vector<std::uint8_t>& payload) {
  std::uint8_t setup =
      static_cast<std::uint8_t>(decoder | (interpolate ? 4 : 0) | ((width & 7) << 3));
  if (channels == 2) setup |= 0x40;
  std::vector<std::uint8_t> input = {
      setup, static_cast<std::uint8_t>(static_cast<std::uint16_t>(count) >> 8),
      static_cast<std::uint8_t>(count), 0, 0};
  input.insert(input.end(), payload.begin(), payload.end());
  return input;
}

}  // namespace velmora::fuzzing
