#pragma once

#include <string>
#include <vector>

#include "encoder/status.h"

namespace velmora::encoder {

// Sound of a WAV file as mono samples in -1..1.
struct MonoSound {
  int sample_rate = 0;
  std::vector<float> samples;
};

// Reads a RIFF WAVE file with 8-bit (unsigned) or 16-bit (signed) PCM, plain or in the
// extensible format, one to eight channels mixed down to mono.
Status ReadWavFile(const std::string& path, MonoSound& sound);
// The same from bytes already in memory (`name` is used in messages).
Status ParseWav(const std::vector<unsigned char>& bytes, const std::string& name, MonoSound& sound);

// Writes 16-bit mono PCM as a WAV file (test fixtures, benchmarks).
Status WriteWavFile(const std::string& path, int sample_rate, const std::vector<short>& samples);

}  // namespace velmora::encoder
