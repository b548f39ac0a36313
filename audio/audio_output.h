#pragma once

#include <cstdint>
#include <span>

#include "audio/wave_out_device.h"
#include "platform/clock.h"
#include "platform/wave_out.h"

namespace velmora {

// Output formats the engine proposes when it reads an audio stream header. This output plays
// decoded PCM only; the other two are offered first for some tracks and always refused.
enum class OutputMode : std::int32_t {
  kMode0 = 0,
  kDecodedPcm = 2,
  kMode3 = 3,  // proposed with 8 bits per sample
};

// Plays decoded 16-bit mono PCM through a wave-out device, and is the engine's audio clock:
// QueuedSamples is the sound written and not yet played. The device opens at the first buffer
// request after Configure or Stop, and closes at Stop or destruction. Single-threaded; the
// port and the clock are injected and must outlive the output.
class AudioOutput {
 public:
  AudioOutput(WaveOutPort& port, Clock& clock) : device_(port, clock) {}

  // True only for decoded PCM, 16 bits, mono.
  static bool IsFormatSupported(OutputMode mode, std::int32_t bits_per_sample, bool stereo);
  // Stores the format when it is supported; an open device keeps its format until Stop.
  bool Configure(OutputMode mode, std::int32_t bits_per_sample, bool stereo,
                 std::int32_t sample_rate, std::int32_t samples_per_chunk);

  // Opens the device if needed and returns a free buffer for `sample_count` samples, or an
  // empty span (the engine drops the chunk): device not available, no free buffer within
  // 200 ms, out of memory.
  std::span<std::int16_t> AcquireBuffer(std::int32_t sample_count);
  // Queues the buffer of the last successful AcquireBuffer.
  bool SubmitBuffer() { return device_.SubmitBuffer(); }
  std::uint32_t QueuedSamples() { return device_.QueuedSamples(); }
  // Discards whatever is queued and closes the device.
  void Stop() { device_.Stop(); }

  OutputMode mode() const { return mode_; }
  std::int32_t bits_per_sample() const { return bits_per_sample_; }
  bool stereo() const { return stereo_; }
  std::int32_t sample_rate() const { return sample_rate_; }
  std::int32_t samples_per_chunk() const { return samples_per_chunk_; }
  const WaveOutDevice& device() const { return device_; }

 private:
  OutputMode mode_ = OutputMode::kDecodedPcm;
  std::int32_t bits_per_sample_ = 16;
  bool stereo_ = false;
  std::int32_t sample_rate_ = 0;
  std::int32_t samples_per_chunk_ = 0;
  WaveOutDevice device_;
};

}  // namespace velmora
