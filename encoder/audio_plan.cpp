#include "encoder/audio_plan.h"

#include <cmath>
#include <string>

namespace velmora::encoder {
namespace {

// Rate codes 2-7 of the audio stream header.
constexpr struct {
  int rate;
  std::uint8_t code;
} kRates[] = {{8000, 2}, {11025, 3}, {16000, 4}, {22050, 5}, {32000, 6}, {44100, 7}};

constexpr std::uint8_t kRateCodeDoubled = 1;
// About a tenth of a second per chunk: the player keeps two chunks and 100-200 ms queued,
// well inside its ten buffers, and the frame timer it falls back to is as fine.
constexpr double kChunkSeconds = 0.1;

}  // namespace

Status PlanAudio(const EncodeOptions& options, AudioPlan& plan) {
  plan = AudioPlan();
  if (options.audio_path.empty() || options.audio_coding == AudioCoding::kNone) {
    return Status::Ok();
  }
  AudioCoding coding = options.audio_coding;
  if (coding == AudioCoding::kAuto) {
    coding = options.format_version >= 3 ? AudioCoding::kIma4 : AudioCoding::kG726;
  }
  const bool ima = coding != AudioCoding::kG726;
  if (ima && options.format_version < 3) {
    return Status::Error("IMA ADPCM sound needs format version 3 (--format-version 3)");
  }
  int rate = options.sample_rate;
  if (rate == 0) rate = options.rate_doubling || ima ? 11025 : 8000;
  plan.coding = coding;
  plan.rate_doubling = options.rate_doubling;
  plan.output_rate = rate;
  if (options.rate_doubling) {
    if (rate != 11025) return Status::Error("rate doubling plays at 11025 Hz only");
    plan.rate_code = kRateCodeDoubled;
  } else {
    for (const auto& entry : kRates) {
      if (entry.rate == rate) plan.rate_code = entry.code;
    }
    if (plan.rate_code == 0) {
      return Status::Error("sample rate " + std::to_string(rate) +
                           " Hz is not one the format has (8000, 11025, 16000, 22050, 32000, "
                           "44100)");
    }
  }
  if (ima) {
    plan.codec_kind = 2;
    plan.code_size_field =
        static_cast<std::uint8_t>(static_cast<int>(coding) - static_cast<int>(AudioCoding::kIma2));
  } else {
    // Codec kind 1 is G.726 in every version; version 2 uses the primed layout for it.
    plan.codec_kind = 1;
    plan.primed = options.format_version == 2;
  }
  // Coded samples per chunk: a multiple of 16, so G.726 chunks end on whole bytes and IMA
  // chunks split into four equal quarters (of even length when the rate is doubled).
  const int factor = plan.rate_doubling ? 2 : 1;
  plan.coded_rate = static_cast<double>(rate) / factor;
  const int coded = static_cast<int>(std::lround(plan.coded_rate * kChunkSeconds / 16.0)) * 16;
  plan.coded_samples_per_chunk = coded;
  plan.output_samples_per_chunk = coded * factor;
  return Status::Ok();
}

}  // namespace velmora::encoder
