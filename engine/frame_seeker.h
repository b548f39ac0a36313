#pragma once

#include <cstdint>
#include <span>

#include "engine/file_index.h"
#include "engine/frame_cache.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "engine/seek_sound.h"

namespace velmora {

enum class SeekOutcome : std::uint8_t {
  kDone,
  kNothingToDo,  // a step back at the first frame, a step with no frame shown
  kNotInFile,    // the frame lies beyond the end of the file or its damage
  kStopped,      // decoding stopped on the way (out of memory, a read failure); no frame known
  kOutOfMemory,  // the index could not grow
  kNoFile,
};

// The picture on screen after a seek or a step: the decoder's output frame, or a frame of the
// cache after a backward step.
struct ShownPicture {
  std::uint32_t frame = kNoFrame;
  int width = 0;
  int height = 0;
  const std::uint8_t* indices = nullptr;  // width x height palette indices
  const RgbTable* colours = nullptr;      // their colours
  bool from_cache = false;
};

// Seeks and frame steps on a decoding context, exact to the frame: a seek to frame N decodes
// from the index's seek point at or before N (the start of the stream, or a key frame that
// paints its whole picture) to N without showing anything, with the palette, the frame order
// of a stream with B frames, the audio decoders and the frame counter as a play from the start
// has them there. The frames shown are kept in a cache for backward steps.
//
// A backward step shows the cached frame and leaves the decoder where it was; SyncDecoder
// brings the decoder to the shown frame before playback decodes on. All on the caller's thread;
// the decoder and the index must outlive the seeker.
class FrameSeeker {
 public:
  FrameSeeker(MediaDecoder& decoder, FileIndex& index);

  // A new file is attached (or the decoder was rewound and primed): no frame known, cache empty.
  void Reset();
  void SetCacheLimit(std::size_t bytes) { cache_.SetLimit(bytes); }
  const FrameCache& cache() const { return cache_; }

  // Shows frame `n`, indexing the file as far as it first. Sound is halted; what a play from the
  // start would have queued at that frame is held for QueueSeekSound.
  SeekOutcome SeekToFrame(std::uint32_t n);
  // The last frame shown at or before the media time.
  SeekOutcome SeekToTime(std::int64_t time_us);
  // The frame before the one shown: from the cache, or by a seek.
  SeekOutcome StepBack();
  // The frame after the one shown, exactly (sound decoded on into the held sound).
  SeekOutcome StepForward();
  // Makes the decoder's output the shown frame again after a backward step from the cache, so
  // that playback decodes on from it. kNothingToDo when it already is.
  SeekOutcome SyncDecoder();

  // For the playback loop: it showed the decoder's output frame (a result 3). Keeps the frame
  // number and the cache up to date; the frame is found by where its chunk ends in the index.
  void NoteFramePresented();
  // For the loop: the decoder was rewound and primed (Stop, Loop, open). Frame 0 is on screen.
  void NoteRewound();

  // Queues the held sound on the audio output: the sound from the shown frame's time to where
  // decoding stands, as a play from the start holds it queued there. Call before playback at x1
  // with sound goes on after a seek or step; false when nothing was queued (sound off, nothing
  // held, the decoder not at the shown frame, or the output refused it).
  bool QueueSeekSound();
  std::span<const std::int16_t> held_sound() const { return sound_.kept(); }
  // Sample numbers within the audio stream: of the held sound's first sample, and of the first
  // sample of the next audio chunk decoding on will give.
  std::int64_t held_sound_from() const { return sound_.kept_from(); }
  std::int64_t next_sound_sample() const { return sound_.next_sample(); }

  const ShownPicture& shown() const { return shown_; }
  std::uint32_t shown_frame() const { return shown_.frame; }
  // The frame the decoder's output holds (kNoFrame when unknown).
  std::uint32_t decoder_frame() const { return decoder_at_; }
  // Frames decoded by the last seek or step, for figures.
  std::uint32_t frames_decoded_by_last_seek() const { return decoded_by_last_; }

 private:
  SeekOutcome EnsureIndexed(std::uint32_t n);
  bool Restore(const SeekPoint& point);
  bool ReplayHeaders(const SeekPoint& point);
  bool DecodeSound(const SeekPoint& point);
  SeekOutcome DecodeForwardTo(std::uint32_t n, std::uint32_t next_number,
                              std::uint32_t first_exact);
  void StartSound(std::uint32_t first_chunk, std::uint32_t n);
  std::int64_t TargetSample(std::uint32_t n) const;
  void ShowDecoderOutput(std::uint32_t n);
  void ShowCached(const CachedFrame& frame);
  void CacheDecoderOutput(std::uint32_t n);

  MediaDecoder& decoder_;
  FileIndex& index_;
  FrameCache cache_;
  SeekSound sound_;
  ShownPicture shown_;
  RgbTable colours_;  // of the decoder's output when it is shown
  // The frame the decoder's output holds, and whether its whole state is a play from the
  // start's there (after a seek or step; not after frames shown by playback, which may drop).
  std::uint32_t decoder_at_ = kNoFrame;
  bool decoder_exact_ = false;
  std::uint32_t last_end_ = kNoOffset;  // where the chunk of the last presented frame ended
  std::uint32_t decoded_by_last_ = 0;
};

}  // namespace velmora
