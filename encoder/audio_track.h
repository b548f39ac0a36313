#pragma once

#include <cstdint>
#include <vector>

#include "encoder/audio_plan.h"
#include "encoder/status.h"
#include "encoder/wav_reader.h"

namespace velmora::encoder {

// The coded chunks of a sound track, in playing order.
struct AudioTrack {
  std::vector<std::vector<std::uint8_t>> chunks;
  std::vector<std::int16_t> coded_samples;  // what the coders were given, chunk after chunk
};

// Resamples the sound to the plan's coded rate, cuts it into chunks (the last one filled
// with silence), keeps at most `max_seconds` of it, and codes every chunk.
Status EncodeAudioTrack(const MonoSound& sound, const AudioPlan& plan, double max_seconds,
                        AudioTrack& track);

}  // namespace velmora::encoder
