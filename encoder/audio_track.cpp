/*
 * Next works out where a chunk's sound should start, moves the read position there, has Fill top
 * up the waiting samples, then hands one full chunk of 16-bit samples to the chunk coder. Fill
 * pulls blocks from the source through the resampler. The count of samples taken out and the count
 * of chunks coded carry over between calls, so chunks come strictly in order and Start must
 * precede them. EncodeAudioTrack runs the same path over a sound in memory.
 */
#include "encoder/audio_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::encoder {
namespace {

constexpr std::size_t kReadBlock = 2048;

// A sound already in memory.
class MemorySound final : public SoundSource {
 public:
  // Keeps a reference, so the sound must outlive this source.
  explicit MemorySound(const MonoSound& sound) : sound_(sound) {}
  int sample_rate() const override { return sound_.sample_rate; }
  std::size_t Read(std::span<float> out, Status& status) override {
    status = Status::Ok();
    const std::size_t n = std::min(out.size(), sound_.samples.size() - at_);
    std::copy_n(sound_.samples.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  const MonoSound& sound_;
  std::size_t at_ = 0;
};

std::int16_t ToPcm(float v) {
  // Full scale 1.0 would round to 32768, one past the 16-bit range, hence the clamp to 32767; -1.0
  // fits exactly.
  return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L));
}

}  // namespace

Status AudioTrackCoder::Start(SoundSource& source, double time_scale) {
  source_ = &source;
  time_scale_ = time_scale > 0 ? time_scale : 1.0;
  read_.resize(kReadBlock);
  return resampler_.Start(source.sample_rate(), plan_.coded_rate);
}

Status AudioTrackCoder::Fill(std::size_t wanted) {
  while (waiting_.size() - waiting_head_ < wanted && !source_done_) {
    // Move what is still waiting to the front before the buffer grows.
    if (waiting_head_ > 0) {
      // Only the consumed front goes, so the buffer stays about as long as what is still wanted.
      waiting_.erase(waiting_.begin(),
                     waiting_.begin() + static_cast<std::ptrdiff_t>(waiting_head_));
      waiting_head_ = 0;
    }
    Status status = Status::Ok();
    const std::size_t got = source_->Read(read_, status);
    if (!status.ok()) return status;
    // An empty read marks the end; the resampler is told in the same pass. After that the loop
    // stops, and Fill may succeed with fewer samples than wanted.
    source_done_ = got == 0;
    status = resampler_.Process(std::span<const float>(read_.data(), got), source_done_, waiting_);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Status AudioTrackCoder::Next(std::vector<std::uint8_t>& payload, bool& end) {
  end = false;
  if (source_ == nullptr) {
    end = true;
    return Status::Ok();
  }
  const std::size_t per_chunk = static_cast<std::size_t>(plan_.coded_samples_per_chunk);
  // With 1104 samples per chunk and a scale of 1.01, chunk 1 should start at 1115 while 1104 are
  // consumed, so 11 are skipped. At 0.99 it should start at 1093, so 11 are repeated.
  const auto start = static_cast<long long>(
      std::llround(static_cast<double>(chunks_) * static_cast<double>(per_chunk) * time_scale_));
  // Ahead of the pictures: leave sound out. Behind them: repeat the last sample.
  std::size_t repeat = 0;
  if (start > consumed_) {
    auto skip = static_cast<std::size_t>(start - consumed_);
    while (skip > 0) {
      Status status = Fill(std::min<std::size_t>(skip, kReadBlock));
      if (!status.ok()) return status;
      const std::size_t n = std::min(skip, waiting_.size() - waiting_head_);
      // The sound ended inside the gap; without this the loop would never finish.
      if (n == 0) break;
      waiting_head_ += n;
      consumed_ += static_cast<long long>(n);
      adjusted_ += static_cast<long>(n);
      skip -= n;
    }
  } else if (start < consumed_) {
    repeat = std::min(per_chunk, static_cast<std::size_t>(consumed_ - start));
    adjusted_ -= static_cast<long>(repeat);
  }
  Status status = Fill(per_chunk - repeat);
  if (!status.ok()) return status;
  const std::size_t fresh = std::min(per_chunk - repeat, waiting_.size() - waiting_head_);
  if (fresh == 0) {
    end = true;
    return Status::Ok();
  }
  // The zeros left after the fresh samples are the silence that fills the last chunk.
  samples_.assign(per_chunk, 0);
  std::fill_n(samples_.begin(), repeat, ToPcm(last_value_));
  for (std::size_t i = 0; i < fresh; ++i) samples_[repeat + i] = ToPcm(waiting_[waiting_head_ + i]);
  last_value_ = waiting_[waiting_head_ + fresh - 1];
  waiting_head_ += fresh;
  consumed_ += static_cast<long long>(fresh);
  ++chunks_;
  return coder_.Encode(samples_, payload);
}

Status EncodeAudioTrack(const MonoSound& sound, const AudioPlan& plan, double max_seconds,
                        AudioTrack& track) {
  track = AudioTrack();
  if (!plan.enabled()) return Status::Ok();
  MemorySound source(sound);
  AudioTrackCoder coder(plan);
  Status status = coder.Start(source, 1.0);
  if (!status.ok()) return status;
  // Tests where the next chunk starts, so the last one may run past the limit: chunks of 0.1 s
  // with a limit of 0.25 s give three.
  while (static_cast<double>(track.chunks.size()) * plan.chunk_seconds() < max_seconds) {
    std::vector<std::uint8_t> payload;
    bool end = false;
    status = coder.Next(payload, end);
    if (!status.ok() || end) return status;
    track.chunks.push_back(std::move(payload));
    track.coded_samples.insert(track.coded_samples.end(), coder.last_samples().begin(),
                               coder.last_samples().end());
  }
  return Status::Ok();
}

}  // namespace velmora::encoder
