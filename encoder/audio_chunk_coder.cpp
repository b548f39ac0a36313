#include "encoder/audio_chunk_coder.h"

#include <cstdlib>

namespace velmora::encoder {
namespace {

// About -66 dB below full scale: nothing a listener hears on a handheld's speaker.
constexpr int kSilenceLevel = 16;

}  // namespace

bool IsSilent(std::span<const std::int16_t> samples) {
  for (std::int16_t s : samples) {
    if (std::abs(static_cast<int>(s)) > kSilenceLevel) return false;
  }
  return true;
}

Status AudioChunkCoder::Encode(std::span<const std::int16_t> samples,
                               std::vector<std::uint8_t>& payload) {
  (void)samples;
  payload.clear();
  return Status::Error("sound coding is not available yet");
}

}  // namespace velmora::encoder
