#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/wave_out.h"

namespace velmora {

// A wave-out device for tests: it plays only when the test says so (Play, SetPlayedPosition),
// can be told to fail any call, and records what it was asked to do.
class ScriptedWaveOut final : public WaveOutPort {
 public:
  bool Open(const PcmFormat& format) override;
  bool Prepare(WaveHeader& header) override;
  bool Unprepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  void Poll() override;
  std::optional<std::uint32_t> PlayedSamples() override;
  bool Reset() override;
  bool Close() override;

  // Moves the played position forward by up to `samples`, never past what was written.
  // Headers become done at the next Poll, as a real device reports them.
  void Play(std::uint32_t samples);
  // Reports any position, even one beyond what was written.
  void SetPlayedPosition(std::uint32_t position) { position_ = position; }

  // Failures to inject.
  bool fail_open = false;
  bool fail_prepare = false;
  bool fail_write = false;
  bool fail_position = false;

  bool is_open() const { return open_; }
  const PcmFormat& format() const { return format_; }
  std::uint32_t written_samples() const { return written_; }
  // Every sample written since the device was created, in order (16-bit formats only).
  const std::vector<std::int16_t>& pcm() const { return pcm_; }

  struct Calls {
    int open = 0;
    int prepare = 0;
    int unprepare = 0;
    int write = 0;
    int poll = 0;
    int reset = 0;
    int close = 0;
  };
  const Calls& calls() const { return calls_; }

 private:
  bool open_ = false;
  PcmFormat format_{};
  WaveHeaderQueue queue_;
  std::uint32_t written_ = 0;   // samples written since open or reset
  std::uint32_t position_ = 0;  // samples played since open or reset
  std::vector<std::int16_t> pcm_;
  Calls calls_;
};

}  // namespace velmora
