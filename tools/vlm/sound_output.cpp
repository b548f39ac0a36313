/*
 * Acts as a sound device that finishes buffers at once and passes their samples to the sinks at a
 * single rate. Write brings each prepared buffer to the output rate, directly or through the
 * converter, and Deliver hands it on. Finish must follow the last Write to bring out the
 * converter's tail. WavSink is one such sink and remembers a failure until its own Finish reports
 * it.
 */
#include "tools/vlm/sound_output.h"

#include <cstring>

namespace velmora::vlm {

bool SoundOutput::Open(const PcmFormat& format) {
  if (open_ || format.bits_per_sample != 16 || format.channels != 1 || format.sample_rate <= 0) {
    return false;
  }
  open_ = true;
  position_ = 0;
  if (stream_rate_ <= 0) stream_rate_ = format.sample_rate;
  // The first opening fixes the output rate and announces it, so sinks have to be added before
  // that; later openings leave it alone.
  if (output_rate_ == 0) {
    output_rate_ = stream_rate_;
    for (SoundSink* sink : sinks_) sink->BeginSound(output_rate_);
  }
  return true;
}

bool SoundOutput::Prepare(WaveHeader& header) {
  header.flags |= kWaveHeaderPrepared;
  return open_;
}

bool SoundOutput::Unprepare(WaveHeader& header) {
  header.flags &= ~kWaveHeaderPrepared;
  return open_;
}

bool SoundOutput::Write(WaveHeader& header) {
  if (!open_ || (header.flags & kWaveHeaderPrepared) == 0) return false;
  const std::size_t count = header.data.size() / 2;
  // Counted before the sound may be dropped below, so the played position moves on even when
  // nothing is passed.
  position_ += static_cast<std::uint32_t>(count);
  header.flags = (header.flags & ~kWaveHeaderQueued) | kWaveHeaderDone;
  // Sound of a stream without a playable rate has no place in the file.
  if (stream_rate_ <= 0 || !passing_) return true;
  samples_.resize(count);
  std::memcpy(samples_.data(), header.data.data(), count * 2);
  if (stream_rate_ == output_rate_) {
    // The tail of an earlier conversion goes out first to keep the samples in order.
    if (!converter_.Drain(converted_)) conversion_failed_ = true;
    Deliver(converted_);
    Deliver(samples_);
    return true;
  }
  if (!converter_.Convert(samples_, stream_rate_, output_rate_, converted_)) {
    // The failure is kept in the flag only; Write still returns true, so the engine carries on.
    conversion_failed_ = true;
  }
  samples_converted_ += count;
  Deliver(converted_);
  return true;
}

void SoundOutput::Deliver(std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  for (SoundSink* sink : sinks_) sink->TakeSound(samples);
  samples_out_ += samples.size();
  // The converter appends to converted_, so it must be emptied here or its samples would go out
  // twice.
  if (samples.data() == converted_.data()) converted_.clear();
}

void SoundOutput::Finish() {
  if (!converter_.Drain(converted_)) conversion_failed_ = true;
  Deliver(converted_);
}

std::optional<std::uint32_t> SoundOutput::PlayedSamples() {
  if (!open_) return std::nullopt;
  return position_;
}

bool SoundOutput::Reset() {
  position_ = 0;
  return open_;
}

bool SoundOutput::Close() {
  const bool was_open = open_;
  open_ = false;
  return was_open;
}

void WavSink::BeginSound(std::int32_t sample_rate) {
  // Set even if opening fails, so Finish does not try again.
  begun_ = true;
  if (!file_.Open(PcmFormat{sample_rate, 16, 1})) failed_ = true;
}

void WavSink::TakeSound(std::span<const std::int16_t> samples) {
  given_ += samples.size();
  if (failed_) return;
  WaveHeader header;
  header.data = {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2};
  if (!file_.Prepare(header) || !file_.Write(header)) failed_ = true;
}

bool WavSink::Finish(std::int32_t rate) {
  // A file without sound still gets its (empty) WAV file.
  if (!begun_) BeginSound(rate > 0 ? rate : 8000);
  // Closes in any case, also after an earlier failure.
  const bool closed = file_.Close();
  return closed && !failed_;
}

}  // namespace velmora::vlm
