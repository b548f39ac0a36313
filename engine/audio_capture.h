#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// Where the decoding context puts decoded sound instead of the audio output while a seek or
// the file index runs: the audio decoders move on chunk by chunk as in a play from the start,
// and nothing reaches the sound device.
class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  // A buffer for one chunk of `samples` samples; empty drops the chunk undecoded, as an
  // output without a free buffer does.
  virtual std::span<std::int16_t> CaptureBuffer(std::int32_t samples) = 0;
  // The chunk has been decoded into the buffer just handed out.
  virtual void Captured(std::span<const std::int16_t> samples) = 0;
};

}  // namespace velmora
