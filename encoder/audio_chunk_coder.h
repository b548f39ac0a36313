#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/ima_encoder.h"
#include "encoder/audio_plan.h"
#include "encoder/status.h"

namespace velmora::encoder {

// Codes the chunks of one sound track, in order, with the audio library's encoders: G.726
// in the bare or primed layout (silent chunks as the one-byte silent form), or IMA ADPCM with
// silent quarters where the sound is silent.
class AudioChunkCoder {
 public:
  explicit AudioChunkCoder(const AudioPlan& plan) : plan_(plan) {}
  // `samples`: the coded samples of one chunk (at the coded rate).
  Status Encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& payload);

 private:
  AudioPlan plan_;
  ImaEncoder ima_;  // carries the step size from chunk to chunk
  std::vector<std::int16_t> output_rate_;
};

// True when every sample is within the level the coders treat as silence.
bool IsSilent(std::span<const std::int16_t> samples);

}  // namespace velmora::encoder
