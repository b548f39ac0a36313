#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/wave_out.h"

namespace velmora {

// A wave-out device that writes what it is given to a WAV file (16-bit mono PCM) instead of
// playing it. Every buffer is done as soon as it is written, so the played position is the
// number of samples written. The file is created by the first Open; a later Open, after Close,
// appends to it when the format is the same and fails otherwise, so the file holds one format.
// After every Close the file is a complete WAV file.
class WavFileWaveOut final : public WaveOutPort {
 public:
  explicit WavFileWaveOut(std::string path);
  ~WavFileWaveOut() override;
  WavFileWaveOut(const WavFileWaveOut&) = delete;
  WavFileWaveOut& operator=(const WavFileWaveOut&) = delete;

  bool Open(const PcmFormat& format) override;
  bool Prepare(WaveHeader& header) override;
  bool Unprepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  void Poll() override {}
  std::optional<std::uint32_t> PlayedSamples() override;
  bool Reset() override;
  bool Close() override;

  // Samples in the file so far, over every Open.
  std::uint32_t total_samples() const { return data_bytes_ / 2; }

 private:
  bool WriteHeader();

  std::string path_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  PcmFormat format_{};
  std::uint32_t data_bytes_ = 0;  // PCM bytes in the file
  std::uint32_t position_ = 0;    // samples written since Open or Reset
};

}  // namespace velmora
