#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/file/wav_file_wave_out.h"
#include "platform/wave_out.h"
#include "tools/vlm/rate_converter.h"

namespace velmora::vlm {

// Takes the sound of `vlm decode`: 16-bit mono samples, native order, all at one rate.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // The rate of every sample that follows; once, before the first samples.
  virtual void BeginSound(std::int32_t sample_rate) = 0;
  virtual void TakeSound(std::span<const std::int16_t> samples) = 0;
};

// The engine's sound device in `vlm decode`: every buffer has played the moment it is written.
// An output file holds one sample rate, that of the first sound written: sound of a stream at
// another rate is converted to it, and sound of a stream without a playable rate (its header's
// rate code is 0 or 8-15) is left out. The device may be opened and closed any number of times
// (sound switched off and on by the stream); the sinks see one run of sound.
class SoundOutput final : public WaveOutPort {
 public:
  void AddSink(SoundSink& sink) { sinks_.push_back(&sink); }
  // The rate of the sound the engine decodes from now on: the current audio stream's. A device
  // kept open across a new audio stream header still gets the new stream's samples.
  void SetStreamRate(std::int32_t sample_rate) { stream_rate_ = sample_rate; }
  // Whether decoded sound goes on to the sinks (it is decoded either way); on by default.
  void SetPassing(bool passing) { passing_ = passing; }
  // Ends a conversion: the samples it holds go to the sinks.
  void Finish();

  // 0 before the first sound.
  std::int32_t output_rate() const { return output_rate_; }
  // Samples handed to the sinks, at the output rate.
  std::uint64_t samples_out() const { return samples_out_; }
  // Samples of streams at another rate that were converted.
  std::uint64_t samples_converted() const { return samples_converted_; }
  bool conversion_failed() const { return conversion_failed_; }

  bool Open(const PcmFormat& format) override;
  bool Prepare(WaveHeader& header) override;
  bool Unprepare(WaveHeader& header) override;
  bool Write(WaveHeader& header) override;
  void Poll() override {}
  std::optional<std::uint32_t> PlayedSamples() override;
  bool Reset() override;
  bool Close() override;

 private:
  void Deliver(std::span<const std::int16_t> samples);

  std::vector<SoundSink*> sinks_;
  bool open_ = false;
  bool passing_ = true;
  std::uint32_t position_ = 0;
  std::int32_t stream_rate_ = 0;
  std::int32_t output_rate_ = 0;
  std::uint64_t samples_out_ = 0;
  std::uint64_t samples_converted_ = 0;
  bool conversion_failed_ = false;
  RateConverter converter_;
  std::vector<std::int16_t> samples_;    // one buffer's samples, aligned
  std::vector<std::int16_t> converted_;  // and converted
};

// --wav: the sound into a WAV file, through the file device of the platform.
class WavSink final : public SoundSink {
 public:
  explicit WavSink(WavFileWaveOut& file) : file_(file) {}
  void BeginSound(std::int32_t sample_rate) override;
  void TakeSound(std::span<const std::int16_t> samples) override;
  // Closes the file, opening it first at `rate` when no sound came; false when anything failed.
  bool Finish(std::int32_t rate);
  // Samples handed to the file, whether or not they reached it.
  std::uint64_t samples_given() const { return given_; }

 private:
  WavFileWaveOut& file_;
  bool begun_ = false;
  bool failed_ = false;
  std::uint64_t given_ = 0;
};

}  // namespace velmora::vlm
