#include "encoder/audio_track.h"

#include <algorithm>
#include <cmath>

#include "encoder/audio_chunk_coder.h"
#include "encoder/resampler.h"

namespace velmora::encoder {

Status EncodeAudioTrack(const MonoSound& sound, const AudioPlan& plan, double max_seconds,
                        AudioTrack& track) {
  track = AudioTrack();
  if (!plan.enabled()) return Status::Ok();
  std::vector<float> resampled;
  Status status = ResampleMono(sound.samples, sound.sample_rate, plan.coded_rate, resampled);
  if (!status.ok()) return status;
  const std::size_t per_chunk = static_cast<std::size_t>(plan.coded_samples_per_chunk);
  std::size_t chunks = (resampled.size() + per_chunk - 1) / per_chunk;
  if (std::isfinite(max_seconds)) {
    chunks =
        std::min(chunks, static_cast<std::size_t>(std::ceil(max_seconds / plan.chunk_seconds())));
  }
  track.coded_samples.assign(chunks * per_chunk, 0);
  for (std::size_t i = 0; i < track.coded_samples.size() && i < resampled.size(); ++i) {
    const long v = std::lround(resampled[i] * 32768.0f);
    track.coded_samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
  }
  AudioChunkCoder coder(plan);
  track.chunks.resize(chunks);
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::span<const std::int16_t> samples(track.coded_samples.data() + c * per_chunk,
                                                per_chunk);
    status = coder.Encode(samples, track.chunks[c]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace velmora::encoder
