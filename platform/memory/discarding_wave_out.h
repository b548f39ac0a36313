#pragma once

#include <cstdint>
#include <optional>

#include "platform/wave_out.h"

namespace velmora {

// A sound device whose buffers have played the moment they are written; it keeps nothing but
// the count, so long runs (decoding without a WAV file, fuzzing, benchmarks) use no memory
// for sound.
class DiscardingWaveOut final : public WaveOutPort {
 public:
  bool Open(const PcmFormat&) override {
    if (open_) return false;
    open_ = true;
    position_ = 0;
    return true;
  }
  bool Prepare(WaveHeader& header) override {
    header.flags |= kWaveHeaderPrepared;
    return open_;
  }
  bool Unprepare(WaveHeader& header) override {
    header.flags &= ~kWaveHeaderPrepared;
    return open_;
  }
  bool Write(WaveHeader& header) override {
    if (!open_ || (header.flags & kWaveHeaderPrepared) == 0) return false;
    const auto samples = static_cast<std::uint32_t>(header.data.size() / 2);
    position_ += samples;
    total_ += samples;
    header.flags = (header.flags & ~kWaveHeaderQueued) | kWaveHeaderDone;
    return true;
  }
  void Poll() override {}
  std::optional<std::uint32_t> PlayedSamples() override {
    if (!open_) return std::nullopt;
    return position_;
  }
  bool Reset() override {
    position_ = 0;
    return open_;
  }
  bool Close() override {
    const bool was_open = open_;
    open_ = false;
    return was_open;
  }
  std::uint64_t total_samples() const { return total_; }

 private:
  bool open_ = false;
  std::uint32_t position_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace velmora
