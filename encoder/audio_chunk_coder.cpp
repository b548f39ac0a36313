#include "encoder/audio_chunk_coder.h"

#include <cstdlib>

#include "audio/g726_encoder.h"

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
  std::size_t written = 0;
  if (plan_.coding == AudioCoding::kG726) {
    if (plan_.primed && IsSilent(samples)) {
      payload.resize(1);
      written = EncodeG726SilentChunk(payload);
    } else if (plan_.primed) {
      // Priming with the first sample spares the coder its slow start from zero.
      payload.resize(G726PrimedChunkBytes(samples.size(), samples[0]));
      written = EncodeG726PrimedChunk(samples, samples[0], payload);
    } else {
      payload.resize(G726CodeBytes(samples.size()));
      written = EncodeG726BareChunk(samples, payload);
    }
  } else {
    // The IMA coder works on output positions, as the decoder walks them; with rate
    // doubling every coded sample stands for its pair of output samples.
    std::span<const std::int16_t> output = samples;
    if (plan_.rate_doubling) {
      output_rate_.resize(samples.size() * 2);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        output_rate_[2 * i] = samples[i];
        output_rate_[2 * i + 1] = samples[i];
      }
      output = output_rate_;
    }
    ImaChunkLayout layout;
    layout.code_word_width = static_cast<std::uint32_t>(plan_.ima_bits());
    layout.interpolate = plan_.rate_doubling;
    const std::size_t quarter = output.size() / 4;
    for (std::size_t q = 0; q < 4; ++q) {
      const std::size_t begin = q * quarter;
      const std::size_t end = q == 3 ? output.size() : begin + quarter;
      if (quarter > 0 && IsSilent(output.subspan(begin, end - begin))) {
        layout.silent_quarters = static_cast<std::uint8_t>(layout.silent_quarters | (8u >> q));
      }
    }
    payload.resize(ImaChunkBytes(static_cast<std::int32_t>(output.size()), layout));
    written = ima_.EncodeChunk(output, {}, layout, payload);
  }
  if (written == 0) return Status::Error("sound coding failed");
  payload.resize(written);
  return Status::Ok();
}

}  // namespace velmora::encoder
