#pragma once

#include <cstdint>
#include <optional>

#include "platform/wave_out.h"

namespace velmora {

// How much of the sound that SDL has taken out of its queue has been heard. SDL takes one
// device buffer at a time and hands it to the device, which plays it out at the sample rate
// while SDL waits to take the next. So when the count taken grows, the listener is a device
// buffer behind it (or where the estimate already stood, if that is further on), and from then
// moves on at the sample rate until it reaches what was taken; at the end of the sound that
// plays the last buffer out, so the estimate always comes to rest at everything taken. It never
// goes back and never passes what was taken. A latency of the system beyond the device buffer (a
// sound server's) is not reported by SDL 2 and is not counted.
class HeardPosition {
 public:
  // Position 0, nothing taken, for a device buffer of `device_buffer` samples at `sample_rate`.
  void Start(std::uint32_t sample_rate, std::uint32_t device_buffer);
  // The estimate when `taken` samples have been taken so far, at `now_us` microseconds on a
  // steady clock.
  std::uint64_t Update(std::uint64_t taken, std::uint64_t now_us);

 private:
  std::uint32_t sample_rate_ = 0;
  std::uint32_t device_buffer_ = 0;
  std::uint64_t taken_ = 0;    // at the last take seen
  std::uint64_t base_ = 0;     // heard when that take was seen
  std::uint64_t take_us_ = 0;  // when it was seen
  std::uint64_t latest_us_ = 0;
  std::uint64_t heard_ = 0;  // the last estimate
};

// The desktop's sound device, on SDL2's audio queue: written buffers are copied into the
// queue at once, and the played position is the sound as heard (see HeardPosition): what SDL
// has taken from the queue, less the device buffer that is still playing. A header is done when
// all of its samples have been heard. Opening fails cleanly when SDL has no audio device.
class SdlWaveOut final : public WaveOutPort {
 public:
  SdlWaveOut() = default;
  ~SdlWaveOut() override;
  SdlWaveOut(const SdlWaveOut&) = delete;
  SdlWaveOut& operator=(const SdlWaveOut&) = delete;

  bool Open(const PcmFormat& format) override;
  bool Prepare(WaveHeader& header) override;
  bool Unprepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  void Poll() override;
  std::optional<std::uint32_t> PlayedSamples() override;
  bool Reset() override;
  bool Close() override;

  // SDL's id of the open device (0 while closed) and the samples of its buffer.
  std::uint32_t device_id() const { return device_; }
  std::uint32_t device_buffer() const { return device_buffer_; }

 private:
  std::uint64_t Played();

  std::uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 while closed
  std::uint32_t bytes_per_sample_ = 2;
  std::uint32_t sample_rate_ = 0;
  std::uint32_t device_buffer_ = 0;
  std::uint64_t queued_samples_ = 0;  // samples queued since Open or Reset
  HeardPosition heard_;
  WaveHeaderQueue queue_;
};

}  // namespace velmora
