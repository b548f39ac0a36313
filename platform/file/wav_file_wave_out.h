#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/wave_out.h"

namespace velmora {

// A wave-out device that writes what it is given to a WAV file (16-bit mono PCM) instead of
// playing it. Every buffer is done as soon as it is written, so the played position is the
// number of samples written. The file is created by the first Open; a later Open, after Close,
// appends to it when the format is the same and fails otherwise, so the file holds one format.
//
// Samples count once the system has taken them (the file is written without a buffer of its
// own), so on a full disk the count is what reached the file. A failed write, header or close
// is kept as `error()`; later writes are refused. After every Close the header states exactly
// the samples the file holds, even after a failure.
//
// On a descriptor that is no regular file (a pipe, a terminal) nothing can be patched: the
// header goes first with its sizes set to 0xFFFFFFFF, "to the end of the data", as readers of
// streamed WAV take it.
class WavFileWaveOut final : public WaveOutPort {
 public:
  explicit WavFileWaveOut(std::string path);
  // Writes to an open descriptor, which stays the caller's (it is not closed).
  explicit WavFileWaveOut(int fd);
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
  // Writes the final header and closes the file; false when anything since Open failed.
  bool Close() override;

  // Samples in the file so far, over every Open.
  std::uint32_t total_samples() const { return data_bytes_ / 2; }
  // The system's error number of the first failure (0 while there is none).
  int error() const { return error_; }

 private:
  bool Fail();
  bool WriteAll(const std::uint8_t* bytes, std::size_t size);
  bool WriteHeader();

  std::string path_;
  int fd_ = -1;
  int borrowed_fd_ = -1;
  bool regular_ = true;  // the header can be patched and the file cut
  bool created_ = false;
  PcmFormat format_{};
  std::uint32_t data_bytes_ = 0;  // PCM bytes in the file, whole samples
  std::uint32_t position_ = 0;    // samples written since Open or Reset
  int error_ = 0;
};

}  // namespace velmora
