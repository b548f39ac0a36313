/*
 * Drives the decoder one chunk at a time and turns its results into calls on the output. In pull
 * mode the decoder reads the file's source itself; in push mode Feed collects bytes, cuts whole
 * chunks from them and shows each to the decoder through a window. Both ways meet in Step and
 * HandleResult, which keep the frame number, the video timing and the audio position that give
 * pictures and sound their times. Sound arrives by callback while a chunk is being decoded, so a
 * refusal there is remembered in refused_. A seek sets the same state again from the index.
 */
#include "gst/vlm_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "audio/wave_out_device.h"
#include "container/byte_reader.h"
#include "container/media_info_completion.h"
#include "container/memory_media_source.h"
#include "container/probe.h"
#include "container/records.h"

namespace velmora::gst {

// The bytes of one whole chunk (or, at the end, of what is left), where they lie in the file.
// Reads before them or after them find nothing; a skip may go past them as in a file.
class VlmStream::WindowSource final : public MediaSource {
 public:
  // Keeps a view, not a copy, so the bytes must stay in place until the decoder has read them. The
  // read position is left alone: it runs on from chunk to chunk as in a file.
  void Show(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
    bytes_ = bytes;
    base_ = offset;
  }
  std::uint32_t Read(std::span<std::uint8_t> buffer) override {
    // The first test keeps the unsigned subtraction from wrapping. With a base of 100 and 20
    // bytes, position 119 still reads one byte and position 120 reads none.
    if (position_ < base_ || position_ - base_ >= bytes_.size()) return 0;
    const std::size_t at = position_ - base_;
    const std::size_t count = std::min(buffer.size(), bytes_.size() - at);
    std::memcpy(buffer.data(), bytes_.data() + at, count);
    position_ += static_cast<std::uint32_t>(count);
    return static_cast<std::uint32_t>(count);
  }
  std::uint32_t Skip(std::uint32_t count) override {
    if (count > UINT32_MAX - position_) return 0;
    position_ += count;
    return count;
  }
  std::uint32_t Length() override { return base_ + static_cast<std::uint32_t>(bytes_.size()); }
  // A stream cannot go back: the decoder is never rewound in push mode.
  std::uint32_t Rewind() override {
    position_ = 0;
    return 0;
  }
  std::uint32_t Position() override { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint32_t base_ = 0;
  std::uint32_t position_ = 0;
};

namespace {

constexpr std::uint32_t kIndexChunksPerPass = 256;

}  // namespace

VlmStream::VlmStream(StreamOutput& output)
    : output_(output),
      decoder_(PlaybackPorts{ports_.screen, ports_.wave_out, ports_.clock}),
      seeker_(decoder_, index_) {
  decoder_.SetAudioCapture(this);
  // Backward steps are not asked for here: no frame is kept.
  seeker_.SetCacheLimit(0);
}

VlmStream::~VlmStream() {
  // Members are destroyed in reverse order, so scratch_ goes before decoder_; detaching first
  // keeps the decoder from calling back into a half-destroyed object.
  decoder_.SetAudioCapture(nullptr);
}

bool VlmStream::OpenPull(std::unique_ptr<MediaSource> source) {
  // The open sequence of the player without its still picture: nothing is shown here before
  // playback starts.
  pull_ = true;
  if (!source) {
    FailWith(StreamError::Kind::kOutOfMemory, 0, "no file");
    return false;
  }
  switch (ProbeFile(*source)) {
    case HeaderPlayable:
    case HeaderNewerFormat:  // decoded as the newest known version, as the player does
      break;
    case HeaderNeedsNewerPlayer:
    case HeaderObsoleteFormat:
      FailWith(StreamError::Kind::kNeedsNewer, 0, "a file this decoder cannot play");
      return false;
    case HeaderInvalid:
      FailWith(StreamError::Kind::kNotThisFormat, 0, "not a .vlm file");
      return false;
  }
  if (decoder_.Attach(std::move(source), decoder_.CreatePalette(), nullptr) != DecodeError::kNone) {
    FailWith(StreamError::Kind::kOutOfMemory, 0, "out of memory");
    return false;
  }
  decoder_.ScanFile(info_);
  CompleteMediaInfo(info_, "", decoder_.metadata());
  decoder_.MarkOpen(info_);
  index_.Reset();
  // Tags go out last, when the scan and the completion have both filled info_.
  output_.Tags(info_);
  return true;
}

void VlmStream::OpenPush() {
  pull_ = false;
  auto window = std::unique_ptr<WindowSource>(new (std::nothrow) WindowSource);
  window_ = window.get();
  if (!window_ ||
      decoder_.Attach(std::move(window), decoder_.CreatePalette(), nullptr) != DecodeError::kNone) {
    // Nothing is reported here: a null window_ makes Feed and Finish fail as out of memory. It
    // also drops a pointer whose object may have gone with the failed Attach.
    window_ = nullptr;
  }
  decoder_.SetAudioCapture(this);
}

StreamStatus VlmStream::FailWith(StreamError::Kind kind, std::uint32_t offset,
                                 std::string message) {
  error_ = StreamError{kind, offset, std::move(message)};
  return StreamStatus::kError;
}

StreamStatus VlmStream::Step() {
  MediaSource* source = decoder_.source();
  if (source == nullptr) return FailWith(StreamError::Kind::kOutOfMemory, 0, "no file");
  // Taken before decoding moves the position, so that an error names the start of its chunk.
  const std::uint32_t chunk_start = source->Position();
  DecodeError error = DecodeError::kNone;
  const DecodeResult result = decoder_.DecodeNextChunk(error);
  return HandleResult(result, error, chunk_start);
}

StreamStatus VlmStream::HandleResult(DecodeResult result, DecodeError error,
                                     std::uint32_t chunk_start) {
  // Captured cannot return a refusal through the decoder, so it sets this flag during decoding and
  // the flag outranks whatever the chunk gave.
  if (refused_) return StreamStatus::kRefused;
  switch (result) {
    case DecodeResult::kStop:
      if (error == DecodeError::kReadFailed) {
        // A failed read is the normal end when it falls between two chunks, and a cut file when it
        // falls inside one.
        if (decoder_.ended_at_chunk_boundary()) return StreamStatus::kEnd;
        return FailWith(StreamError::Kind::kCut, chunk_start, "the data ends inside a chunk");
      }
      // An out-of-memory result that the decoder marks as its own refusal goes on to the damaged
      // case below.
      if (error == DecodeError::kOutOfMemory && !decoder_.stopped_on_refusal()) {
        return FailWith(StreamError::Kind::kOutOfMemory, chunk_start, "out of memory");
      }
      if (error == DecodeError::kNeedsNewerReader || error == DecodeError::kFormatVersionZero) {
        return FailWith(StreamError::Kind::kNeedsNewer, chunk_start,
                        "a file header this decoder cannot play");
      }
      return FailWith(StreamError::Kind::kDamaged, chunk_start,
                      error == DecodeError::kWrongMagic ? "a damaged file header"
                                                        : "a chunk the decoder refuses");
    case DecodeResult::kVideoHeader: {
      // The new stream's timing follows from the old one at the next frame. The frame number is
      // not reset, as it counts over the whole file.
      timing_ = timing_.Next(next_frame_, decoder_.frame_rate_code());
      if (!output_.VideoFormat(decoder_.frame_width(), decoder_.frame_height(),
                               timing_.rate_code)) {
        return StreamStatus::kRefused;
      }
      return StreamStatus::kOk;
    }
    case DecodeResult::kAudioHeader:
      // Sound starts at the time of the next frame, and its samples count from 0 again. At rate
      // code 50 (10 frames per second) from time 0, an audio header met before frame 20 gives an
      // origin of 2,000,000 microseconds.
      audio_origin_us_ = timing_.TimeOf(next_frame_);
      audio_samples_ = 0;
      sample_rate_ = decoder_.sample_rate();
      if (sample_rate_ > 0 && !output_.AudioFormat(sample_rate_)) return StreamStatus::kRefused;
      return StreamStatus::kOk;
    case DecodeResult::kFrameReady:
      // Stops here so that the output is not handed a frame without pixels or with an empty size.
      if (decoder_.frame_width() <= 0 || decoder_.frame_height() <= 0 ||
          decoder_.output_frame() == nullptr) {
        return FailWith(StreamError::Kind::kDamaged, chunk_start,
                        "a video stream with a picture size of 0");
      }
      return EmitFrame();
    default:
      return StreamStatus::kOk;
  }
}

StreamStatus VlmStream::EmitFrame() {
  // The table is rebuilt for each frame from the palette of that moment. It lives in a member that
  // the next frame overwrites, so an output that keeps the colours longer must copy them.
  colours_ = RgbTableOf(*decoder_.palette());
  // The number moves on before the output answers, so a refused frame is counted too.
  const StreamFrame frame{next_frame_++,           timing_,
                          decoder_.frame_width(),  decoder_.frame_height(),
                          decoder_.output_frame(), &colours_};
  return output_.Frame(frame) ? StreamStatus::kOk : StreamStatus::kRefused;
}

std::span<std::int16_t> VlmStream::CaptureBuffer(std::int32_t samples) {
  if (samples <= 0 || samples > WaveOutDevice::kMaxBufferSamples) return {};
  // The buffer only grows and is handed out again on the next call, which overwrites the samples
  // left in it.
  if (scratch_.size() < static_cast<std::size_t>(samples)) {
    try {
      scratch_.resize(static_cast<std::size_t>(samples));
    } catch (const std::bad_alloc&) {
      return {};
    }
  }
  return {scratch_.data(), static_cast<std::size_t>(samples)};
}

void VlmStream::Captured(std::span<const std::int16_t> samples) {
  const std::int64_t first = audio_samples_;
  // Counted before the tests below, so dropped sound still takes up its place. Two chunks of 160
  // samples start at samples 0 and 160.
  audio_samples_ += static_cast<std::int64_t>(samples.size());
  // Sound of a stream without a playable rate has no place in time: it is decoded, not given.
  if (sample_rate_ <= 0 || refused_) return;
  if (!output_.Sound(StreamSound{samples, audio_origin_us_, first, sample_rate_})) refused_ = true;
}

void VlmStream::NoteMetadata(std::uint8_t sub_kind, std::span<const std::uint8_t> payload) {
  MetadataRecord record;
  if (!ParseMetadata(sub_kind, payload, metadata_, record)) return;
  // Counts add up over the file: statistics chunks of 100 and 50 frames give 150, which Duration
  // reports in push mode.
  if (sub_kind == kMetadataStatistics) statistics_frames_ += record.frame_count;
  if (sub_kind != kMetadataWithTexts) return;
  CompleteMediaInfo(info_, "", metadata_);
  output_.Tags(info_);
}

StreamStatus VlmStream::FeedChunk(std::span<const std::uint8_t> chunk, std::uint32_t offset) {
  if (!first_chunk_seen_) {
    first_chunk_seen_ = true;
    // The probe reads through a source of its own, so the decoder still meets this chunk from its
    // first byte.
    MemoryMediaSource first(MemoryMediaSource::kView, chunk);
    const HeaderCheck check = ProbeFile(first);
    if (check == HeaderNeedsNewerPlayer || check == HeaderObsoleteFormat) {
      return FailWith(StreamError::Kind::kNeedsNewer, 0, "a file this decoder cannot play");
    }
    if (check != HeaderPlayable && check != HeaderNewerFormat) {
      return FailWith(StreamError::Kind::kNotThisFormat, 0, "not a .vlm file");
    }
  }
  window_->Show(chunk, offset);
  return Step();
}

StreamStatus VlmStream::Feed(std::span<const std::uint8_t> bytes) {
  if (window_ == nullptr) return FailWith(StreamError::Kind::kOutOfMemory, 0, "out of memory");
  try {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    return FailWith(StreamError::Kind::kOutOfMemory, 0, "out of memory");
  }
  StreamStatus status = StreamStatus::kOk;
  while (status == StreamStatus::kOk) {
    const std::span<const std::uint8_t> left =
        std::span<const std::uint8_t>(pending_).subspan(pending_start_);
    // Too few bytes for a header is no error: they stay pending until the next call, or until
    // Finish.
    if (left.size() < kShortChunkHeaderSize) break;
    const std::uint8_t type = left[0];
    // The length is big-endian, so bytes 0x01 and 0x2C mean 300. A marker chunk has no payload and
    // its length field is ignored, even when it holds the escape value.
    const std::uint32_t short_length = (std::uint32_t{left[4]} << 8) | left[5];
    const bool long_form = type != ChunkMarker && short_length == kLongLengthEscape;
    const std::uint32_t header = long_form ? kLongChunkHeaderSize : kShortChunkHeaderSize;
    if (left.size() < header) break;
    std::uint32_t length = type == ChunkMarker ? 0 : short_length;
    if (long_form) {
      ByteCursor cursor(left.subspan(6, 4));
      length = ReadBE32(cursor);
    }
    const auto offset = static_cast<std::uint32_t>(pending_offset_ + pending_start_);
    // Tested before the wait for the payload and before the sum below, which therefore cannot
    // overflow.
    if (length > kMaxPushChunk) {
      return FailWith(StreamError::Kind::kDamaged, offset,
                      "a chunk of " + std::to_string(length) + " bytes, too long to hold");
    }
    if (left.size() < header + length) break;
    const auto chunk = left.first(header + length);
    if (type == ChunkMetadata) NoteMetadata(left[1], chunk.subspan(header));
    status = FeedChunk(chunk, offset);
    // Moves on even when the chunk stopped decoding, so it is not fed twice. The consumed bytes
    // are erased once after the loop instead of once per chunk.
    pending_start_ += chunk.size();
  }
  // What is left is the start of the next chunk: it moves to the front.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_start_));
  // Keeps pending_offset_ the file position of the first pending byte: with 1000 before and 300
  // bytes consumed, it becomes 1300 and the start returns to 0.
  pending_offset_ += pending_start_;
  pending_start_ = 0;
  return status;
}

StreamStatus VlmStream::Finish() {
  if (window_ == nullptr) return FailWith(StreamError::Kind::kOutOfMemory, 0, "out of memory");
  const auto offset = static_cast<std::uint32_t>(pending_offset_);
  // No whole chunk ever arrived, which includes empty input, so there was no file header to
  // recognise.
  if (!first_chunk_seen_) {
    return FailWith(StreamError::Kind::kNotThisFormat, 0, "not a .vlm file");
  }
  // What is left is less than a whole chunk. If nothing is left the decoder meets a clean end,
  // otherwise a cut.
  window_->Show(pending_, offset);
  StreamStatus status = StreamStatus::kOk;
  // The held frame is flushed, then the end (or the cut) is met.
  for (int call = 0; call < 4 && status == StreamStatus::kOk; ++call) status = Step();
  return status;
}

StreamStatus VlmStream::FindSeekFrame(std::int64_t time_us, bool key_unit, std::uint32_t& frame,
                                      std::int64_t& shown_us) {
  if (!pull_) return FailWith(StreamError::Kind::kDamaged, 0, "a stream cannot seek");
  MediaSource* source = decoder_.source();
  if (source == nullptr) return FailWith(StreamError::Kind::kOutOfMemory, 0, "no file");
  // Indexing stops as soon as the last indexed frame shows at or after the wanted time, so an
  // early seek does not read the whole file.
  while (!index_.finished() &&
         (index_.frame_count() == 0 || index_.MediaTimeOf(index_.frame_count() - 1) < time_us)) {
    index_.IndexSome(*source, IndexBudget{kIndexChunksPerPass});
  }
  std::uint32_t n = index_.FrameAt(time_us);
  if (n == kNoFrame) return StreamStatus::kEnd;
  if (key_unit) {
    // Asking from n + 1 lets frame n itself count: for n = 40 the search starts below 41. Without
    // a key frame, n stays as it is.
    const std::uint32_t key = index_.PreviousKeyFrame(n + 1);
    if (key != kNoFrame) n = key;
  }
  frame = n;
  shown_us = index_.MediaTimeOf(n);
  return StreamStatus::kOk;
}

StreamStatus VlmStream::SeekToFrame(std::uint32_t n) {
  if (!pull_ || decoder_.source() == nullptr) {
    return FailWith(StreamError::Kind::kDamaged, 0, "a stream cannot seek");
  }
  // A refusal from before the seek must not stop the decoding that follows it.
  refused_ = false;
  switch (seeker_.SeekToFrame(n)) {
    case SeekOutcome::kDone:
      break;
    case SeekOutcome::kOutOfMemory:
      return FailWith(StreamError::Kind::kOutOfMemory, index_.indexed_to(), "out of memory");
    default:
      return FailWith(StreamError::Kind::kDamaged, index_.indexed_to(),
                      "the frame cannot be decoded");
  }
  // Decoding goes on from the frame after it, in its streams' times.
  timing_ = index_.StreamTimingAt(n);
  next_frame_ = n;
  const AudioTiming audio = index_.AudioTimingAt(n);
  audio_origin_us_ = audio.origin_us;
  sample_rate_ = audio.sample_rate;
  audio_samples_ = seeker_.next_sound_sample();

  // Formats are announced again before the picture and the sound, since the target may lie in
  // streams with other headers.
  if (!output_.VideoFormat(decoder_.frame_width(), decoder_.frame_height(), timing_.rate_code)) {
    return StreamStatus::kRefused;
  }
  if (sample_rate_ > 0 && !output_.AudioFormat(sample_rate_)) return StreamStatus::kRefused;
  const StreamStatus shown = EmitFrame();
  if (shown != StreamStatus::kOk) return shown;
  const std::span<const std::int16_t> held = seeker_.held_sound();
  if (!held.empty() && sample_rate_ > 0 &&
      !output_.Sound(
          StreamSound{held, audio_origin_us_, seeker_.held_sound_from(), sample_rate_})) {
    return StreamStatus::kRefused;
  }
  return StreamStatus::kOk;
}

void VlmStream::IndexSome(std::uint32_t chunks) {
  if (pull_ && decoder_.source() != nullptr && !index_.finished()) {
    index_.IndexSome(*decoder_.source(), IndexBudget{chunks});
  }
}

bool VlmStream::Duration(StreamTiming& timing, std::uint32_t& frames) const {
  if (pull_ && index_.status() == IndexStatus::kComplete) {
    frames = index_.frame_count();
    timing = index_.StreamTimingAt(frames);
    return frames > 0;
  }
  frames = pull_ ? info_.frame_count : statistics_frames_;
  // The rate is in frames per second and the code in frames per 5 seconds, rounded to the nearest:
  // 29.97 gives 149.85, which becomes 150.
  const std::int32_t code = pull_ ? static_cast<std::int32_t>(info_.frame_rate * 5.0f + 0.5f)
                                  : decoder_.frame_rate_code();
  timing = StreamTiming{0, 0, StreamTiming::RateCodeOf(code)};
  return frames > 0;
}

}  // namespace velmora::gst
