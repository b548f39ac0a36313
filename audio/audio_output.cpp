/*
 * Accepts or refuses a sound format and opens the device with the accepted one only when a buffer
 * is first asked for.
 */
#include "audio/audio_output.h"

namespace velmora {

bool AudioOutput::IsFormatSupported(OutputMode mode, std::int32_t bits_per_sample, bool stereo) {
  return mode == OutputMode::kDecodedPcm && bits_per_sample == 16 && !stereo;
}

bool AudioOutput::Configure(OutputMode mode, std::int32_t bits_per_sample, bool stereo,
                            std::int32_t sample_rate, std::int32_t samples_per_chunk) {
  // A refused format leaves the earlier one in place.
  if (!IsFormatSupported(mode, bits_per_sample, stereo)) return false;
  mode_ = mode;
  bits_per_sample_ = bits_per_sample;
  stereo_ = stereo;
  sample_rate_ = sample_rate;
  samples_per_chunk_ = samples_per_chunk;
  return true;
}

std::span<std::int16_t> AudioOutput::AcquireBuffer(std::int32_t sample_count) {
  // An open device skips Open, so a newly configured format waits until the device has been
  // closed.
  if (!device_.is_open() && !device_.Open(sample_rate_, bits_per_sample_, stereo_ ? 2 : 1)) {
    return {};
  }
  return device_.AcquireBuffer(sample_count);
}

}  // namespace velmora
