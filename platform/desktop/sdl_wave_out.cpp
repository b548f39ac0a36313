#include "platform/desktop/sdl_wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

namespace velmora {
namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;
// Longer than any device buffer takes to play; keeps the conversion to samples in range.
constexpr std::uint64_t kLongestPlayout = 1000 * kMicrosecondsPerSecond;

std::uint64_t NowMicroseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace

void HeardPosition::Start(std::uint32_t sample_rate, std::uint32_t device_buffer) {
  *this = HeardPosition{};
  sample_rate_ = sample_rate;
  device_buffer_ = device_buffer;
}

std::uint64_t HeardPosition::Update(std::uint64_t taken, std::uint64_t now_us) {
  now_us = std::max(now_us, latest_us_);  // a clock that went back stands still
  latest_us_ = now_us;
  // The buffer last seen taken has played on since then, up to what was taken.
  const std::uint64_t elapsed = std::min(now_us - take_us_, kLongestPlayout);
  const std::uint64_t played_out = elapsed * sample_rate_ / kMicrosecondsPerSecond;
  heard_ = std::max(heard_, std::min(taken_, base_ + played_out));
  if (taken > taken_) {
    // SDL took more: the device buffer it filled last is still to be heard.
    const std::uint64_t behind = taken > device_buffer_ ? taken - device_buffer_ : 0;
    heard_ = std::max(heard_, behind);
    base_ = heard_;
    taken_ = taken;
    take_us_ = now_us;
  }
  return heard_;
}

SdlWaveOut::~SdlWaveOut() {
  Close();
}

bool SdlWaveOut::Open(const PcmFormat& format) {
  if (device_ != 0) return false;
  if (format.bits_per_sample != 16 || format.channels != 1 || format.sample_rate <= 0) {
    return false;
  }
  // The program handles its own signals: SDL would turn SIGINT and SIGTERM into events that
  // nobody reads, and the player could no longer be stopped from outside.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = format.sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = nullptr;  // queue mode: we push, nobody calls us back
  SDL_AudioSpec obtained{};
  // SDL converts to whatever format and rate the hardware wants; the buffer size may be the
  // device's own, so that `obtained` tells how much sound is in flight in it.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = device;
  bytes_per_sample_ = 2;
  sample_rate_ = static_cast<std::uint32_t>(format.sample_rate);
  device_buffer_ = obtained.samples;
  queued_samples_ = 0;
  heard_.Start(sample_rate_, device_buffer_);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool SdlWaveOut::Prepare(WaveHeader& header) {
  if (device_ == 0) return false;
  header.flags |= kWaveHeaderPrepared;
  return true;
}

bool SdlWaveOut::Unprepare(WaveHeader& header) {
  if (device_ == 0 || (header.flags & kWaveHeaderQueued) != 0) return false;
  header.flags &= ~kWaveHeaderPrepared;
  return true;
}

bool SdlWaveOut::Write(WaveHeader& header) {
  if (device_ == 0) return false;
  if ((header.flags & kWaveHeaderPrepared) == 0 || (header.flags & kWaveHeaderQueued) != 0) {
    return false;
  }
  const std::size_t bytes = header.data.size() / bytes_per_sample_ * bytes_per_sample_;
  if (bytes > 0x7FFFFFFF) return false;
  if (SDL_QueueAudio(device_, header.data.data(), static_cast<Uint32>(bytes)) != 0) return false;
  queued_samples_ += bytes / bytes_per_sample_;
  header.flags = (header.flags & ~kWaveHeaderDone) | kWaveHeaderQueued;
  header.end_sample = queued_samples_;
  queue_.Push(header);
  return true;
}

std::uint64_t SdlWaveOut::Played() {
  // What SDL still holds in its queue has not reached the device at all.
  const std::uint64_t waiting = SDL_GetQueuedAudioSize(device_) / bytes_per_sample_;
  const std::uint64_t taken = waiting < queued_samples_ ? queued_samples_ - waiting : 0;
  return heard_.Update(taken, NowMicroseconds());
}

void SdlWaveOut::Poll() {
  if (device_ == 0) return;
  queue_.CompleteUpTo(Played());
}

std::optional<std::uint32_t> SdlWaveOut::PlayedSamples() {
  if (device_ == 0) return std::nullopt;
  return static_cast<std::uint32_t>(Played());
}

bool SdlWaveOut::Reset() {
  if (device_ == 0) return false;
  SDL_ClearQueuedAudio(device_);
  queue_.CompleteAll();
  queued_samples_ = 0;
  heard_.Start(sample_rate_, device_buffer_);
  return true;
}

bool SdlWaveOut::Close() {
  if (device_ == 0) return false;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  queue_.CompleteAll();
  queued_samples_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return true;
}

}  // namespace velmora
