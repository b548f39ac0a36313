#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/audio_plan.h"
#include "encoder/status.h"

namespace velmora::encoder {

// Codes one chunk of sound at the coded rate with the audio library's encoders: G.726 in
// the bare or primed layout, or IMA ADPCM with its start state and silent quarters.
class AudioChunkCoder {
 public:
  explicit AudioChunkCoder(const AudioPlan& plan) : plan_(plan) {}
  Status Encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& payload);

 private:
  AudioPlan plan_;
};

// True when every sample is within the level the coders treat as silence.
bool IsSilent(std::span<const std::int16_t> samples);

}  // namespace velmora::encoder
