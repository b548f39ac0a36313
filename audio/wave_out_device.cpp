/*
 * Plays 16-bit mono PCM through a fixed set of reusable slots, each pairing a sample buffer with a
 * port header. After Open, the caller alternates AcquireBuffer, which hands out a free slot's
 * memory to fill, and SubmitBuffer, which queues it. One index remembers the slot handed out
 * between the two calls, so only one can be pending.
 */
#include "audio/wave_out_device.h"

#include <new>

namespace velmora {

WaveOutDevice::~WaveOutDevice() {
  Stop();
}

bool WaveOutDevice::Open(std::int32_t sample_rate, std::int32_t bits_per_sample,
                         std::int32_t channels) {
  if (open_ || channels != 1 || bits_per_sample != 16 || sample_rate <= 0) return false;
  sample_rate_ = sample_rate;
  bits_per_sample_ = bits_per_sample;
  channels_ = 1;
  if (!port_.Open(PcmFormat{sample_rate, bits_per_sample, 1})) return false;
  open_ = true;
  for (Slot& slot : slots_) slot = Slot{};
  current_index_ = -1;
  samples_submitted_ = 0;
  return true;
}

void WaveOutDevice::Release(Slot& slot) {
  // The header points into the buffer, so it is unprepared before the slot's reset frees that
  // memory.
  if (slot.buffer) port_.Unprepare(slot.header);
  slot = Slot{};
}

std::span<std::int16_t> WaveOutDevice::AcquireBuffer(std::int32_t samples) {
  // Asking again gives up a buffer acquired but not submitted, even if this call fails.
  current_index_ = -1;
  if (!open_ || samples <= 0 || samples > kMaxBufferSamples) return {};
  const auto wanted = static_cast<std::size_t>(samples);
  for (int pass = 0; pass < kWaitPasses; ++pass) {
    port_.Poll();
    for (int index = 0; index < kHeaderCount; ++index) {
      Slot& slot = slots_[static_cast<std::size_t>(index)];
      if (!IsFree(slot.header)) continue;
      // A prepared buffer is reused only at exactly the same length; otherwise it is replaced.
      if (slot.buffer && slot.samples != wanted) Release(slot);
      if (!slot.buffer) {
        slot.buffer.reset(new (std::nothrow) std::int16_t[wanted]);
        if (!slot.buffer) return {};
        slot.samples = wanted;
        slot.header.data = std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(slot.buffer.get()), wanted * 2);
        slot.header.flags = 0;
        if (!port_.Prepare(slot.header)) {
          slot = Slot{};
          return {};
        }
      }
      current_index_ = index;
      current_count_ = samples;
      return {slot.buffer.get(), wanted};
    }
    clock_.Sleep(kWaitMilliseconds);
  }
  return {};
}

bool WaveOutDevice::SubmitBuffer() {
  if (!open_ || current_index_ < 0) return false;
  Slot& slot = slots_[static_cast<std::size_t>(current_index_)];
  // A failed write keeps the slot pending, so the caller may submit it again.
  if (!port_.Write(slot.header)) return false;
  samples_submitted_ += static_cast<std::uint32_t>(current_count_);
  current_index_ = -1;
  return true;
}

std::uint32_t WaveOutDevice::QueuedSamples() {
  if (!open_) return 0;
  const std::optional<std::uint32_t> played = port_.PlayedSamples();
  // Guards the unsigned subtraction below from wrapping. With 4096 submitted and 1000 played, 3096
  // remain.
  if (!played || *played >= samples_submitted_) return 0;
  return samples_submitted_ - *played;
}

bool WaveOutDevice::Stop() {
  if (!open_) return true;
  // Reset comes before the buffers are freed, and headers are unprepared while the port is still
  // open. The device counts as closed afterwards even when the port reports failure.
  port_.Reset();
  for (Slot& slot : slots_) Release(slot);
  const bool closed = port_.Close();
  open_ = false;
  current_index_ = -1;
  samples_submitted_ = 0;
  return closed;
}

int WaveOutDevice::buffer_count() const {
  int count = 0;
  for (const Slot& slot : slots_) count += slot.buffer ? 1 : 0;
  return count;
}

}  // namespace velmora
