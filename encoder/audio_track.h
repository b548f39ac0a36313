#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/audio_chunk_coder.h"
#include "encoder/audio_plan.h"
#include "encoder/resampler.h"
#include "encoder/sound_source.h"
#include "encoder/status.h"
#include "encoder/wav_reader.h"

namespace velmora::encoder {

// Codes a sound track chunk after chunk, as far as the pictures need it: reads and
// resamples to the plan's coded rate only what goes into the chunks asked for, so a long or
// oddly sampled file costs no more than the sound that is kept. `time_scale` is the
// seconds of sound per second of the file: where the stored frame rate differs from the
// pictures' own (it is stored in steps of 0.2), sound is dropped or repeated at chunk
// starts so that each chunk starts with the sound of the pictures shown then.
class AudioTrackCoder {
 public:
  explicit AudioTrackCoder(const AudioPlan& plan) : plan_(plan), coder_(plan) {}

  Status Start(SoundSource& source, double time_scale);
  // Codes the next chunk into `payload`; `end` (and no payload) once the sound is used up.
  // The last chunk is filled up with silence.
  Status Next(std::vector<std::uint8_t>& payload, bool& end);

  std::size_t chunks() const { return chunks_; }
  // Coded samples left out (positive) or repeated (negative) to keep in step.
  long adjusted_samples() const { return adjusted_; }
  // The samples the coder was given for the last chunk.
  const std::vector<std::int16_t>& last_samples() const { return samples_; }

 private:
  Status Fill(std::size_t wanted);  // at least `wanted` samples waiting, unless the sound ends

  AudioPlan plan_;
  AudioChunkCoder coder_;
  SoundSource* source_ = nullptr;
  StreamResampler resampler_;
  double time_scale_ = 1;
  bool source_done_ = false;
  std::vector<float> read_;
  std::vector<float> waiting_;  // resampled, not yet in a chunk, from waiting_head_ on
  std::size_t waiting_head_ = 0;
  long long consumed_ = 0;  // resampled samples taken out so far
  long adjusted_ = 0;
  float last_value_ = 0;
  std::size_t chunks_ = 0;
  std::vector<std::int16_t> samples_;
};

// The coded chunks of a whole sound track, in playing order (tests).
struct AudioTrack {
  std::vector<std::vector<std::uint8_t>> chunks;
  std::vector<std::int16_t> coded_samples;  // what the coders were given, chunk after chunk
};

// Codes at most `max_seconds` of `sound` in full.
Status EncodeAudioTrack(const MonoSound& sound, const AudioPlan& plan, double max_seconds,
                        AudioTrack& track);

}  // namespace velmora::encoder
