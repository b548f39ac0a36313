#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// What an IMA chunk looks like: code-word width (2-5), channel count (1-2), the four flag bits
// (bit 3: no start state and quarter 0 silent; bits 2-0: quarters 1-3 silent), and whether the
// track is played with rate doubling (each code word then gives two output samples).
struct ImaChunkLayout {
  std::uint32_t code_word_width = 4;
  std::uint32_t channel_count = 1;
  std::uint8_t silent_quarters = 0;
  bool interpolate = false;
};

// Bytes of a chunk that decodes to `count` output samples; 0 for a layout that cannot be
// coded (a width or channel count out of range, count <= 0).
std::size_t ImaChunkBytes(std::int32_t count, const ImaChunkLayout& layout);

// The IMA ADPCM encoder for the chunks ImaDecoder reads. It walks a chunk exactly as the
// decoder does, codes each sample the decoder will decode with the code word whose result
// lies nearest to it, and follows the decoder's state. Each chunk starts from its own state:
// the predictor is the nearest multiple of 256 to the first sample and the step index is the
// one the previous chunk ended with (0 at first), so the step size carries on across chunks.
class ImaEncoder {
 public:
  // Codes one chunk of `channel0.size()` output samples (at the output rate; with rate
  // doubling each code word stands for the mean of its pair). `channel1` is the second
  // channel of a stereo layout, the same length, or empty to code channel 0 twice. Returns the
  // bytes written, 0 when the layout is invalid, the lengths disagree or `out` is too small.
  std::size_t EncodeChunk(std::span<const std::int16_t> channel0,
                          std::span<const std::int16_t> channel1, const ImaChunkLayout& layout,
                          std::span<std::uint8_t> out);

  void Reset() { start_index_ = {}; }

 private:
  std::array<std::int32_t, 2> start_index_{};
};

}  // namespace velmora
