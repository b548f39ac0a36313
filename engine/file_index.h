#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/ima_decoder.h"
#include "container/media_source.h"
#include "engine/audio_capture.h"
#include "engine/inert_ports.h"
#include "engine/key_frame_check.h"
#include "engine/lookahead_source.h"
#include "engine/media_decoder.h"
#include "engine/stream_timing.h"
#include "platform/clock.h"
#include "video/video_types.h"

namespace velmora {

inline constexpr std::uint32_t kNoOffset = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kNoFrame = std::numeric_limits<std::uint32_t>::max();

// Frames are numbered from 0 in the order they are shown, over the whole file (file headers do
// not restart the numbering), as a play from the start without dropped frames shows them.

enum class IndexEntryKind : std::uint8_t { kFileHeader, kVideoHeader, kAudioHeader, kKeyFrame };

// One chunk the index knows the place of.
struct IndexEntry {
  IndexEntryKind kind = IndexEntryKind::kKeyFrame;
  std::uint32_t offset = 0;
  // Headers: the frame shown first after them. Key frames: the frame itself; kNoFrame while it
  // is not shown yet, and for good when it never is (a stream header came first).
  std::uint32_t frame_number = kNoFrame;
  std::int64_t media_time_us = 0;  // of that frame
};

// One shown frame: the end of the chunk whose decoding showed it, and its kind.
struct IndexedFrame {
  std::uint32_t ready_end = 0;
  FrameKind kind = FrameKind::kKey;
};

// The 256 colours of the stream palette, by stream index.
using StreamColours = std::array<std::array<std::uint8_t, 3>, 256>;

// Where decoding can start so that every frame from `frame_number` on comes out exactly as in a
// play from the start: the start of a video stream, or a key frame that paints its whole
// picture. With it, all a seek must put back.
struct SeekPoint {
  std::uint32_t frame_number = 0;   // the first frame that is exact from here
  std::uint32_t resume_offset = 0;  // decoding goes on from this chunk
  std::uint32_t shown_before = 0;   // frames shown before it: the number of the next ready frame
  std::uint16_t frame_counter = 0;  // the decoding context's frame counter there
  bool key_frame = false;           // resumes inside a running stream (else just after its header)
  bool after_b_frame = false;       // ... whose last decoded frame was a B frame
  // The stream headers in force there, to be read again first: file, video, audio.
  std::array<std::uint32_t, 3> headers = {kNoOffset, kNoOffset, kNoOffset};
  StreamColours colours{};  // the palette as the first frame decoded from here finds it

  // Sound: decoding of audio chunks starts at `audio_offset` (at or before the resume offset)
  // with the audio decoders as they are here, so the sound from this frame's time on can be
  // had; `audio_chunk` numbers that chunk within its audio stream.
  std::uint32_t audio_offset = 0;
  std::uint32_t audio_chunk = 0;
  std::uint32_t audio_stream = 0;  // audio stream headers before it
  G726Decoder g726;
  ImaDecoder ima;
};

// The audio stream in force over a run of frames: its first sample plays with the frame shown
// at `origin_us`.
struct AudioTiming {
  std::int64_t origin_us = 0;
  std::uint32_t origin_frame = 0;      // the frame shown with the first sample
  std::int32_t sample_rate = 0;        // Hz; 0: no sound to place
  std::int32_t samples_per_chunk = 0;  // output samples
};

enum class IndexStatus : std::uint8_t {
  kMore,         // the budget ran out; call again
  kComplete,     // the whole file is indexed: it ends after a whole chunk
  kDamaged,      // decoding stops before the end (a cut, a damaged or refused chunk)
  kOutOfMemory,  // the index could not grow; what it holds stays valid
};

// How much one IndexSome call may do. The clock budget is checked after every chunk.
struct IndexBudget {
  std::uint32_t max_chunks = std::numeric_limits<std::uint32_t>::max();
  Clock* clock = nullptr;
  std::uint32_t max_milliseconds = 0;  // with a clock
};

// The index of one file: where every file header, stream header and key frame lies, which frame
// each starts, and where a seek can start. It is built by a decoding context of its own that
// plays the file from the start without showing or sounding it, a few chunks per call, on the
// caller's thread: IndexSome between the chunks of playback, IndexAll at open for small files.
// It reads through the file's own source and puts that source back where it found it.
class FileIndex {
 public:
  FileIndex();
  FileIndex(const FileIndex&) = delete;
  FileIndex& operator=(const FileIndex&) = delete;

  // Forgets everything, for a new file (or the same file from the start).
  void Reset();

  // Indexes on from where the last call stopped, within the budget.
  IndexStatus IndexSome(MediaSource& source, const IndexBudget& budget);
  // The whole file at once when it is no longer than `max_bytes`; otherwise nothing is done
  // and kMore is returned.
  IndexStatus IndexAll(MediaSource& source, std::uint32_t max_bytes);

  IndexStatus status() const { return status_; }
  bool finished() const { return status_ != IndexStatus::kMore; }
  // Where indexing stands: the start of the next chunk, or where decoding stopped.
  std::uint32_t indexed_to() const { return cursor_; }

  std::span<const IndexEntry> entries() const { return entries_; }
  std::span<const SeekPoint> seek_points() const { return seek_points_; }
  std::span<const IndexedFrame> frames() const { return frames_; }
  // Frames known so far; once finished, the frames of the file.
  std::uint32_t frame_count() const { return static_cast<std::uint32_t>(frames_.size()); }

  // The seek point to decode frame `n` from: the last one at or before it; none when `n` is
  // not indexed (yet).
  const SeekPoint* SeekPointFor(std::uint32_t n) const;
  // Key frames shown before and after frame `n` (kNoFrame when there is none).
  std::uint32_t PreviousKeyFrame(std::uint32_t n) const;
  std::uint32_t NextKeyFrame(std::uint32_t n) const;
  // The frame a chunk ending at `offset` showed; kNoFrame when no frame is known to end there.
  // Two frames end at the same offset at the end of a stream with B frames (the flush): the
  // first of them is given.
  std::uint32_t FrameEndingAt(std::uint32_t offset) const;

  // Media time of frame `n`: frames advance by the frame rate of their video stream, and a
  // stream without one counts 10 frames a second.
  std::int64_t MediaTimeOf(std::uint32_t n) const;
  // The last frame shown at or before `time_us`.
  std::uint32_t FrameAt(std::int64_t time_us) const;
  // The audio stream in force at frame `n`.
  AudioTiming AudioTimingAt(std::uint32_t n) const;
  // The video stream's timing in force at frame `n`.
  StreamTiming StreamTimingAt(std::uint32_t n) const;
  // The sample of the audio stream in force at frame `n` that plays when it shows (exact when
  // the stream's first sample and the frame share a video stream); 0 without sound.
  std::int64_t SoundSampleAt(std::uint32_t n) const;
  // Audio chunks remembered behind the indexing position, to find where the sound of a seek
  // point begins when the file places sound ahead of its pictures.
  static constexpr std::size_t kAudioLookBack = 64;

 private:
  struct AudioSegment {
    std::uint32_t first_frame = 0;
    AudioTiming timing;
  };
  // An audio chunk behind the indexing position, with the decoders as they were before it.
  struct AudioMark {
    std::uint32_t offset = 0;
    std::uint32_t chunk = 0;
    G726Decoder g726;
    ImaDecoder ima;
  };
  // A key frame decoded but not shown yet, with the seek point it makes if it turns out clean.
  struct HeldKeyFrame {
    bool active = false;
    std::size_t entry = 0;
    const std::uint8_t* plane = nullptr;
    bool seekable = false;
    SeekPoint point;
  };
  // Decoded sound goes nowhere; the decoders move on.
  class Sink final : public AudioCapture {
   public:
    std::span<std::int16_t> CaptureBuffer(std::int32_t samples) override;
    void Captured(std::span<const std::int16_t>) override {}

   private:
    std::unique_ptr<std::int16_t[]> buffer_;
    std::int32_t capacity_ = 0;
  };

  IndexStatus Step();
  bool Push(IndexEntry entry);
  void OnFileHeader(std::uint32_t offset);
  void OnAudioHeader(std::uint32_t offset);
  bool OnVideoHeaderDone(std::uint32_t offset);
  void PrepareKeyFrame(std::uint32_t offset, std::span<const std::uint8_t> payload,
                       std::uint32_t length, HeldKeyFrame& key);
  bool OnFrameShown(const std::uint8_t* plane, FrameKind kind, HeldKeyFrame& fresh);
  bool Resolve(HeldKeyFrame& key, std::uint32_t frame);
  void FillState(SeekPoint& point) const;
  void PlaceSound(SeekPoint& point) const;
  FrameKind KindOfPlane(const std::uint8_t* plane) const;
  void SetPlaneKind(const std::uint8_t* plane, FrameKind kind);

  InertPorts ports_;
  std::unique_ptr<MediaDecoder> decoder_;
  LookaheadSource* source_ = nullptr;  // owned by decoder_
  Sink sink_;
  KeyFrameCheck check_;

  IndexStatus status_ = IndexStatus::kMore;
  std::uint32_t cursor_ = 0;
  std::vector<IndexEntry> entries_;
  std::vector<SeekPoint> seek_points_;
  std::vector<IndexedFrame> frames_;
  std::vector<StreamTiming> timing_;
  std::vector<AudioSegment> audio_;

  std::array<std::uint32_t, 3> headers_ = {kNoOffset, kNoOffset, kNoOffset};
  std::uint32_t audio_chunks_ = 0;  // in the current audio stream
  std::array<AudioMark, kAudioLookBack> marks_;
  std::size_t mark_count_ = 0;  // valid marks, the newest at (mark_next_ - 1)
  std::size_t mark_next_ = 0;
  HeldKeyFrame held_;
  // The kind of frame each plane of the indexing decoder holds, by plane address.
  std::array<const std::uint8_t*, 3> kind_planes_{};
  std::array<FrameKind, 3> plane_kinds_{};
};

}  // namespace velmora
