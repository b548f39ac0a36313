#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/audio_capture.h"

namespace velmora {

// The sound a seek decodes on its way. Audio chunks are numbered within their stream, so
// chunk c holds the samples from c x samples-per-chunk on; what lies at or after the sample the
// shown frame's time falls on is kept, because a play from the start has it queued when that
// frame shows (files place their sound ahead of their pictures by about what the player keeps
// queued). The rest only moves the decoders on.
class SeekSound final : public AudioCapture {
 public:
  // Sound after the target beyond this is not kept: 2 s at the stream's rate, at most one
  // sound buffer.
  static constexpr std::int32_t kKeptSeconds = 2;

  // Starts afresh at chunk `first_chunk` of a stream of `sample_rate` Hz and chunks of
  // `samples_per_chunk`, keeping what lies from `target_sample` on.
  void Begin(std::uint32_t first_chunk, std::int64_t target_sample, std::int32_t sample_rate,
             std::int32_t samples_per_chunk);
  // A later frame is shown: what lies before its sample is dropped.
  void MoveTarget(std::int64_t target_sample);
  // Nothing kept, nothing counted (a new audio stream starts at its chunk 0).
  void Clear();

  std::span<std::int16_t> CaptureBuffer(std::int32_t samples) override;
  void Captured(std::span<const std::int16_t> samples) override;

  // The sound kept, from `kept_from()` on.
  std::span<const std::int16_t> kept() const {
    return {kept_.get(), static_cast<std::size_t>(kept_count_)};
  }
  std::int64_t kept_from() const { return kept_from_; }
  std::uint32_t next_chunk() const { return next_chunk_; }
  std::int64_t next_sample() const { return std::int64_t{next_chunk_} * samples_per_chunk_; }

 private:
  bool EnsureScratch(std::int32_t samples);
  void Keep(std::int64_t from, std::span<const std::int16_t> samples);

  std::unique_ptr<std::int16_t[]> scratch_;
  std::int32_t scratch_capacity_ = 0;
  std::unique_ptr<std::int16_t[]> kept_;
  std::int32_t kept_capacity_ = 0;
  std::int32_t kept_limit_ = 0;
  std::int32_t kept_count_ = 0;
  std::int64_t kept_from_ = 0;  // sample number of kept()[0]
  std::int64_t target_ = 0;
  std::uint32_t next_chunk_ = 0;
  std::int32_t samples_per_chunk_ = 0;
};

}  // namespace velmora
