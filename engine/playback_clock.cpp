// The playback clock of the decoding context. While sound plays, the depth of the audio queue
// is the clock; otherwise a tick deadline moves on by one frame interval per frame made ready,
// scaled by the speed factor.
#include <cstdint>
#include <limits>

#include "engine/media_decoder.h"

namespace velmora {
namespace {

constexpr std::int64_t kMillisecondsPerSecond = 1000;
// Extra sound, beyond one chunk, below which the queue counts as running short.
constexpr std::int64_t kShortQueueMargin = 100;

std::int32_t ClampToInt32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// Milliseconds between frames, truncated; 0 without a frame rate or at no-wait speed. A day
// bounds absurd factors so that the conversion stays defined.
std::int32_t FrameInterval(float speed_factor, float frame_rate) {
  if (frame_rate == 0.0f) return 0;
  const double interval =
      1000.0 * static_cast<double>(speed_factor) / static_cast<double>(frame_rate);
  constexpr double kLongest = 24.0 * 3600.0 * 1000.0;
  if (!(interval > 0.0)) return 0;  // also catches a NaN factor
  return static_cast<std::int32_t>(interval < kLongest ? interval : kLongest);
}

}  // namespace

std::uint32_t MediaDecoder::QueuedSamples() const {
  return audio_output_ ? audio_output_->QueuedSamples() : 0;
}

std::int32_t MediaDecoder::ClockSampleRate() const {
  return audio_output_ ? audio_output_->sample_rate() : 0;
}

std::int32_t MediaDecoder::ClockSamplesPerChunk() const {
  return audio_output_ ? audio_output_->samples_per_chunk() : 0;
}

void MediaDecoder::Halt() {
  SwitchAudioOff();
  deadline_ = 0;
  // The next run starts afresh: a drop decided before the pause does not carry over to it.
  drop_next_b_frame_ = false;
}

std::int32_t MediaDecoder::WaitTime() {
  const std::uint32_t queued = QueuedSamples();
  if (queued != 0) {
    // Sound is playing: the frame is due once fewer than two chunks are left to play.
    deadline_ = 0;
    const std::int32_t rate = ClockSampleRate();
    if (rate <= 0) return 0;
    const std::int64_t lead = static_cast<std::int64_t>(queued) - 2 * ClockSamplesPerChunk();
    return ClampToInt32(lead * kMillisecondsPerSecond / rate);
  }

  std::int32_t frames = 1;
  if (deadline_ != 0) {
    frames = static_cast<std::int32_t>(frame_counter_) - last_frame_count_;
    if (frames < 0) frames = 1;  // the counter restarted with a new stream
  }
  last_frame_count_ = frame_counter_;

  const std::int32_t step =
      ClampToInt32(static_cast<std::int64_t>(frames) * FrameInterval(speed_factor_, frame_rate_));
  const std::uint32_t now = ports_.clock.Ticks();
  if (deadline_ == 0) {
    deadline_ = now + static_cast<std::uint32_t>(step);
    return step;
  }
  deadline_ += static_cast<std::uint32_t>(step);
  if (deadline_ < now) {
    // A late frame is forgiven, not caught up: the spacing starts again from now.
    deadline_ = now;
    return 0;
  }
  return static_cast<std::int32_t>(deadline_ - now);
}

DecodeResult MediaDecoder::PlayNextChunk(DecodeError& error) {
  const DecodeResult result = DecodeNextChunk(error);
  bool drop = false;
  switch (result) {
    case DecodeResult::kStop:
      return result;  // the drop flag keeps its value
    case DecodeResult::kAudioChunk: {
      // Only sound that reached the device can run short. A chunk that could not be queued (no
      // device, a 0 Hz stream, 0-sample chunks, a refused write) leaves the queue empty and the
      // frame timer in charge, and no B frame is dropped for it.
      if (!last_audio_chunk_queued_) break;
      const std::uint32_t queued = QueuedSamples();
      const std::int32_t rate = ClockSampleRate();
      if (queued == 0) {
        drop = true;  // the queue has run dry
      } else if (rate > 0) {
        // Less than one chunk plus 100 ms of sound is queued: skip the next B frame.
        const std::int64_t queued_ms = queued * kMillisecondsPerSecond / rate;
        const std::int64_t chunk_ms = ClockSamplesPerChunk() * kMillisecondsPerSecond / rate;
        drop = queued_ms < chunk_ms + kShortQueueMargin;
      }
      break;
    }
    case DecodeResult::kStreamStart:
      last_frame_count_ = 0;
      deadline_ = 0;
      break;
    default:
      break;
  }
  drop_next_b_frame_ = drop;
  return result;
}

}  // namespace velmora
