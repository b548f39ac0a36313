#include "platform/desktop/sdl_wave_out.h"

#include <SDL.h>

namespace velmora {

SdlWaveOut::~SdlWaveOut() {
  Close();
}

bool SdlWaveOut::Open(const PcmFormat& format) {
  if (device_ != 0) return false;
  if (format.bits_per_sample != 16 || format.channels != 1 || format.sample_rate <= 0) {
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = format.sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = nullptr;  // queue mode: we push, nobody calls us back
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = device;
  bytes_per_sample_ = 2;
  queued_samples_ = 0;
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

std::uint64_t SdlWaveOut::Played() const {
  const std::uint64_t waiting = SDL_GetQueuedAudioSize(device_) / bytes_per_sample_;
  return waiting < queued_samples_ ? queued_samples_ - waiting : 0;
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
