/*
 * Loads the benchmarks' input signal from a file or, failing that, computes a repeatable one from
 * sines alone, so runs without a recording decode identical samples.
 */
#include "bench/audio/speech_signal.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velmora {
namespace {

// A few partials under slow envelopes, with pauses: not speech, but not a steady tone either.
std::vector<std::int16_t> Synthetic(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto t = static_cast<double>(i);
    // Clamping the sine's negative half to zero makes the pauses: a cycle is about 3307 samples,
    // half of it silent.
    const double syllable = std::max(0.0, std::sin(t * 0.0019)) * (0.6 + 0.4 * std::sin(t * 3e-4));
    // Amplitudes sum to 12100 and the envelope never exceeds 1, so the cast to 16 bits cannot
    // overflow.
    const double v = 7000 * std::sin(t * 0.117 + std::sin(t * 1e-3)) +
                     3000 * std::sin(t * 0.41 + 1) + 1500 * std::sin(t * 0.93) +
                     600 * std::sin(t * 2.3);
    samples[i] = static_cast<std::int16_t>(v * syllable);
  }
  return samples;
}

}  // namespace

SpeechSignal LoadSpeechSignal(std::size_t chunk) {
  SpeechSignal signal;
  const char* path = std::getenv("VELMORA_BENCH_SPEECH");
  if (path != nullptr) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // An odd last byte is dropped.
    signal.pcm.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < signal.pcm.size(); ++i) {
      const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
      const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
      signal.pcm[i] = static_cast<std::int16_t>(low | (high << 8));
    }
    signal.source = path;
  }
  // An unset variable or unopened file leaves pcm empty and lands here too.
  if (signal.pcm.size() < chunk) {
    signal.pcm = Synthetic(60 * 8000);
    signal.source = "synthetic (VELMORA_BENCH_SPEECH not set or unreadable)";
  }
  // Rounds down: 480000 samples with chunks of 1024 become 468 chunks, 479232 samples. `chunk`
  // must not be zero.
  signal.pcm.resize(signal.pcm.size() / chunk * chunk);
  signal.source += ", " + std::to_string(signal.pcm.size()) + " samples";
  return signal;
}

}  // namespace velmora
