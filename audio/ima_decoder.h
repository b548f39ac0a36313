#pragma once

#include <cstdint>
#include <span>

#include "audio/interpolation_filter.h"

namespace velmora {

// Decodes audio chunks coded with IMA ADPCM in code words of 2 to 5 bits. A chunk is one bit
// stream, most significant bit first: 4 flag bits (bit 3: no start state follows and quarter 0
// is silent; bits 2, 1, 0: quarters 1, 2, 3 are silent), unless bit 3 is set a start state per
// channel (predictor high byte, signed, and a 7-bit step index), then one code word per channel
// per decoded sample. Only the first channel is played; a second one is read and skipped.
//
// The rate-doubling filter runs on from chunk to chunk and is cleared at construction and at
// every silent quarter. A stored step index above 88 is taken as 88. A chunk of 1 to 3 samples
// has quarters of length 0 and none of them is silent. With rate doubling an odd position one
// short of the end gets only the first sample of its pair.
//
// A chunk that runs out of code words is silent from there to its end (the filter is left as
// it was); one too short for its flags or start state fails.
class ImaDecoder {
 public:
  // Taken from the audio stream header: width = code-size field + 2, 2 channels when the
  // stereo flag is set. Until then (width and channels 0) every chunk fails.
  void SetStreamFormat(std::uint32_t code_word_width, std::uint32_t channel_count) {
    width_ = code_word_width;
    channels_ = channel_count;
  }

  // Writes `count` samples of native 16-bit PCM to `output` and returns count, or 0 for failure
  // with nothing written: width not 2-5, channels not 1-2, sample width not 16, count <= 0,
  // an output smaller than count, or a chunk too short for its header.
  std::int32_t DecodeImaChunk(std::span<const std::uint8_t> source, std::span<std::int16_t> output,
                              std::int32_t count, std::int32_t sample_width, bool interpolate);

  std::uint32_t code_word_width() const { return width_; }
  std::uint32_t channel_count() const { return channels_; }
  const InterpolationFilter& filter() const { return filter_; }

 private:
  std::uint32_t width_ = 0;
  std::uint32_t channels_ = 0;
  InterpolationFilter filter_;
};

}  // namespace velmora
