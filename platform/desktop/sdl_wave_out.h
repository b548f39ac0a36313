#pragma once

#include <cstdint>
#include <optional>

#include "platform/wave_out.h"

namespace velmora {

// The desktop's sound device, on SDL2's audio queue: written buffers are copied into the
// queue at once, and a header is done when the device has taken all of its samples out of
// the queue. Opening fails cleanly when SDL has no audio device to offer.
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

 private:
  std::uint64_t Played() const;

  std::uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 while closed
  std::uint32_t bytes_per_sample_ = 2;
  std::uint64_t queued_samples_ = 0;  // samples queued since Open or Reset
  WaveHeaderQueue queue_;
};

}  // namespace velmora
