#pragma once

#include <cstdint>

#include "encoder/encode_options.h"
#include "encoder/status.h"

namespace velmora::encoder {

// How the sound track is coded and cut into chunks.
struct AudioPlan {
  AudioCoding coding = AudioCoding::kNone;
  std::uint8_t codec_kind = 0;       // audio stream header byte 0
  std::uint8_t rate_code = 0;        // bits 0-3 of its format byte
  std::uint8_t code_size_field = 0;  // bits 6-7: IMA code words are this + 2 bits wide
  bool primed = false;               // G.726 in the primed layout (format version 2)
  bool rate_doubling = false;        // rate code 1
  int output_rate = 0;               // Hz the player plays
  double coded_rate = 0;             // output rate, or half of it with rate doubling
  int output_samples_per_chunk = 0;
  int coded_samples_per_chunk = 0;  // what the header stores

  bool enabled() const { return coding != AudioCoding::kNone; }
  int ima_bits() const { return code_size_field + 2; }
  double chunk_seconds() const {
    return output_rate > 0 ? static_cast<double>(output_samples_per_chunk) / output_rate : 0;
  }
};

// Picks the coding, rate and chunk size from the options and checks that the file's format
// version can carry them (IMA ADPCM needs version 3; rate doubling exists only for 11025 Hz).
Status PlanAudio(const EncodeOptions& options, AudioPlan& plan);

}  // namespace velmora::encoder
