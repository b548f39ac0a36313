#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "encoder/file_handle.h"
#include "encoder/sound_source.h"
#include "encoder/status.h"

namespace velmora::encoder {

// Sound as mono samples in -1..1.
struct MonoSound {
  int sample_rate = 0;
  std::vector<float> samples;
};

// Lowest and highest sample rates taken from a WAV file: below 1000 Hz there is nothing a
// coding (8000 to 44100 Hz) could play, and the converter's ratio would be out of reach.
inline constexpr int kMinWavRate = 1000;
inline constexpr int kMaxWavRate = 384000;

// Reads a RIFF WAVE file with 8-bit (unsigned) or 16-bit (signed) PCM, plain or in the
// extensible format, one to eight channels mixed down to mono, a piece at a time: only the
// header is read at Open, so a long file costs no memory.
class WavStream final : public SoundSource {
 public:
  Status Open(const std::string& path);
  int sample_rate() const override { return rate_; }
  std::size_t Read(std::span<float> out, Status& status) override;

 private:
  Status ParseHeader();

  FileHandle file_;
  std::string name_;
  int rate_ = 0;
  int channels_ = 0;
  int bytes_per_sample_ = 0;
  std::uint64_t frames_left_ = 0;
  std::vector<unsigned char> buffer_;
};

// All of a WAV file's sound at once (tests and small tools).
Status ReadWavFile(const std::string& path, MonoSound& sound);

// Writes 16-bit mono PCM as a WAV file (test fixtures, benchmarks).
Status WriteWavFile(const std::string& path, int sample_rate, const std::vector<short>& samples);

}  // namespace velmora::encoder
