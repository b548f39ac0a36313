#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The sound the audio benchmarks decode: 16-bit mono PCM at 8000 Hz, a whole number of chunks.
struct SpeechSignal {
  std::vector<std::int16_t> pcm;
  std::string source;  // where it came from, for the benchmark's context line
};

// Reads $VELMORA_BENCH_SPEECH (raw little-endian 16-bit samples) when it is set and readable,
// else makes 60 s of a synthetic voice-band signal; cut to whole chunks of `chunk` samples.
SpeechSignal LoadSpeechSignal(std::size_t chunk);

}  // namespace velmora
