/*
 * Gathers the sound decoded on the way to a seek target and keeps one unbroken run of samples from
 * the target on. Begin sets the position and limits, then each chunk is written into CaptureBuffer
 * and reported through Captured, which passes the part past the target to Keep. Chunks must be
 * reported in stream order, because their count alone gives their sample positions. When memory
 * runs out, sound is dropped and no error is raised.
 */
#include "engine/seek_sound.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/wave_out_device.h"

namespace velmora {

void SeekSound::Begin(std::uint32_t first_chunk, std::int64_t target_sample,
                      std::int32_t sample_rate, std::int32_t samples_per_chunk) {
  // Goes first, since it zeroes the chunk number set next.
  Clear();
  next_chunk_ = first_chunk;
  target_ = target_sample > 0 ? target_sample : 0;
  samples_per_chunk_ = samples_per_chunk > 0 ? samples_per_chunk : 0;
  // Room for at least two chunks, computed in 64 bits so the product cannot overflow.
  const std::int64_t limit = std::max<std::int64_t>(
      static_cast<std::int64_t>(sample_rate) * kKeptSeconds, 2 * std::int64_t{samples_per_chunk_});
  kept_limit_ =
      static_cast<std::int32_t>(std::min<std::int64_t>(limit, WaveOutDevice::kMaxBufferSamples));
  kept_from_ = target_;
}

void SeekSound::Clear() {
  kept_count_ = 0;
  next_chunk_ = 0;
  kept_from_ = target_;
}

void SeekSound::MoveTarget(std::int64_t target_sample) {
  // The target only moves forward: samples before it are already gone.
  if (target_sample <= target_) return;
  target_ = target_sample;
  // With 500 samples kept from 1000, a target of 1200 drops 200 and moves 300 to the front.
  // Negative when the run starts after the target; it then stays whole.
  const std::int64_t behind = target_ - kept_from_;
  if (behind >= kept_count_) {
    kept_count_ = 0;
    kept_from_ = target_;
    return;
  }
  if (behind > 0) {
    kept_count_ -= static_cast<std::int32_t>(behind);
    std::memmove(kept_.get(), kept_.get() + behind, static_cast<std::size_t>(kept_count_) * 2);
    kept_from_ = target_;
  }
}

bool SeekSound::EnsureScratch(std::int32_t samples) {
  if (samples <= scratch_capacity_) return true;
  scratch_.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(samples)]);
  // Capacity 0 after a failure makes the next call try again.
  scratch_capacity_ = scratch_ ? samples : 0;
  return scratch_ != nullptr;
}

std::span<std::int16_t> SeekSound::CaptureBuffer(std::int32_t samples) {
  // The sizes a sound device takes; others are dropped as the device drops them.
  if (samples <= 0 || samples > WaveOutDevice::kMaxBufferSamples || !EnsureScratch(samples)) {
    return {};
  }
  return {scratch_.get(), static_cast<std::size_t>(samples)};
}

void SeekSound::Captured(std::span<const std::int16_t> samples) {
  const std::int64_t start = std::int64_t{next_chunk_} * samples_per_chunk_;
  // Counts dropped chunks too, or later ones would be placed too early.
  ++next_chunk_;
  const std::int64_t end = start + static_cast<std::int64_t>(samples.size());
  if (end <= target_) return;
  // Chunk 2 of 1000 samples starts at 2000; a target of 2300 skips 300.
  const std::int64_t skip = target_ > start ? target_ - start : 0;
  Keep(start + skip, samples.subspan(static_cast<std::size_t>(skip)));
}

void SeekSound::Keep(std::int64_t from, std::span<const std::int16_t> samples) {
  if (kept_limit_ <= 0) return;
  if (kept_capacity_ < kept_limit_) {
    auto grown = std::unique_ptr<std::int16_t[]>(
        new (std::nothrow) std::int16_t[static_cast<std::size_t>(kept_limit_)]);
    if (!grown) return;
    if (kept_count_ > 0) {
      std::memcpy(grown.get(), kept_.get(), static_cast<std::size_t>(kept_count_) * 2);
    }
    kept_ = std::move(grown);
    kept_capacity_ = kept_limit_;
  }
  if (kept_count_ == 0) kept_from_ = from;
  // Whatever does not fit is sound far ahead of the picture: the kept run ends there.
  const auto room = static_cast<std::size_t>(kept_limit_ - kept_count_);
  const std::size_t count = std::min(room, samples.size());
  // After a chunk was cut short, room freed by MoveTarget must not take a later chunk, which would
  // leave a gap.
  if (count == 0 || from != kept_from_ + kept_count_) return;
  std::memcpy(kept_.get() + kept_count_, samples.data(), count * 2);
  kept_count_ += static_cast<std::int32_t>(count);
}

}  // namespace velmora
