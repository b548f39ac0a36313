/*
 * Simulates a sound device whose time moves only when Play is called. Write queues a buffer and
 * Play advances the position, but buffers are completed only by a later Poll, or all together by
 * Reset or Close. Calls are counted even when they fail.
 */
#include "platform/memory/scripted_wave_out.h"

#include <algorithm>
#include <cstring>

namespace velmora {

bool ScriptedWaveOut::Open(const PcmFormat& format) {
  ++calls_.open;
  if (open_ || fail_open) return false;
  open_ = true;
  format_ = format;
  written_ = 0;
  position_ = 0;
  return true;
}

bool ScriptedWaveOut::Prepare(WaveHeader& header) {
  ++calls_.prepare;
  if (!open_ || fail_prepare) return false;
  header.flags |= kWaveHeaderPrepared;
  return true;
}

bool ScriptedWaveOut::Unprepare(WaveHeader& header) {
  ++calls_.unprepare;
  // A queued buffer must be completed first, by Poll or Reset, before it can be unprepared.
  if (!open_ || (header.flags & kWaveHeaderQueued) != 0) return false;
  header.flags &= ~kWaveHeaderPrepared;
  return true;
}

bool ScriptedWaveOut::Write(WaveHeader& header) {
  ++calls_.write;
  if (!open_ || fail_write) return false;
  if ((header.flags & kWaveHeaderPrepared) == 0 || (header.flags & kWaveHeaderQueued) != 0) {
    return false;
  }
  // 16-bit stereo takes 4 bytes a frame, so 400 bytes count as 100. The floor of 1 avoids dividing
  // by zero for formats under 8 bits.
  const auto frame_bytes =
      static_cast<std::size_t>(std::max(1, format_.bits_per_sample / 8 * format_.channels));
  written_ += static_cast<std::uint32_t>(header.data.size() / frame_bytes);
  if (format_.bits_per_sample == 16) {
    const std::size_t old = pcm_.size();
    pcm_.resize(old + header.data.size() / 2);
    std::memcpy(pcm_.data() + old, header.data.data(), header.data.size() / 2 * 2);
  }
  header.flags = (header.flags & ~kWaveHeaderDone) | kWaveHeaderQueued;
  // The running total where this buffer ends: two buffers of 100 samples get 100 and 200.
  header.end_sample = written_;
  queue_.Push(header);
  return true;
}

void ScriptedWaveOut::Poll() {
  ++calls_.poll;
  queue_.CompleteUpTo(position_);
}

std::optional<std::uint32_t> ScriptedWaveOut::PlayedSamples() {
  if (!open_ || fail_position) return std::nullopt;
  return position_;
}

bool ScriptedWaveOut::Reset() {
  ++calls_.reset;
  if (!open_) return false;
  queue_.CompleteAll();
  written_ = 0;
  position_ = 0;
  return true;
}

bool ScriptedWaveOut::Close() {
  ++calls_.close;
  if (!open_) return false;
  queue_.CompleteAll();
  open_ = false;
  return true;
}

void ScriptedWaveOut::Play(std::uint32_t samples) {
  // Play cannot overtake what was written: at position 150 of 200, Play(100) moves only 50.
  const std::uint32_t left = written_ > position_ ? written_ - position_ : 0;
  position_ += std::min(samples, left);
}

}  // namespace velmora
