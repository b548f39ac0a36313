#include "engine/frame_seeker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "container/chunk_reader.h"
#include "engine/lookahead_source.h"

namespace velmora {
namespace {

// Frames that paint nothing, to put a stream's frame order back: flags 0, then an image tree
// of one pixel whose root is a leaf left uncoded (P and B frames never run all-coded).
constexpr std::array<std::uint8_t, 4> kEmptyFrame = {0x00, 0x00, 0x00, 0x80};

// Chunks IndexSome takes per call while a seek waits for the index.
constexpr std::uint32_t kIndexChunksPerPass = 256;

// Sound decoded while it lives goes to the seek's capture instead of the audio output (or the
// capture the decoder had before).
class CaptureScope {
 public:
  CaptureScope(MediaDecoder& decoder, AudioCapture& capture)
      : decoder_(decoder), previous_(decoder.audio_capture()) {
    decoder_.SetAudioCapture(&capture);
  }
  ~CaptureScope() { decoder_.SetAudioCapture(previous_); }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;

 private:
  MediaDecoder& decoder_;
  AudioCapture* previous_;
};

}  // namespace

FrameSeeker::FrameSeeker(MediaDecoder& decoder, FileIndex& index)
    : decoder_(decoder), index_(index) {}

void FrameSeeker::Reset() {
  cache_.Clear();
  sound_.Clear();
  shown_ = ShownPicture{};
  decoder_at_ = kNoFrame;
  decoder_exact_ = false;
  last_end_ = kNoOffset;
}

SeekOutcome FrameSeeker::EnsureIndexed(std::uint32_t n) {
  MediaSource* source = decoder_.source();
  if (source == nullptr) return SeekOutcome::kNoFile;
  while (n >= index_.frame_count() && !index_.finished()) {
    index_.IndexSome(*source, IndexBudget{kIndexChunksPerPass});
  }
  if (n < index_.frame_count()) return SeekOutcome::kDone;
  return index_.status() == IndexStatus::kOutOfMemory ? SeekOutcome::kOutOfMemory
                                                      : SeekOutcome::kNotInFile;
}

std::int64_t FrameSeeker::TargetSample(std::uint32_t n) const {
  return index_.SoundSampleAt(n);
}

void FrameSeeker::StartSound(std::uint32_t first_chunk, std::uint32_t n) {
  const AudioTiming timing = index_.AudioTimingAt(n);
  sound_.Begin(first_chunk, TargetSample(n), timing.sample_rate, timing.samples_per_chunk);
}

bool FrameSeeker::ReplayHeaders(const SeekPoint& point) {
  std::array<std::uint32_t, 3> headers = point.headers;
  std::sort(headers.begin(), headers.end());
  MediaSource& source = *decoder_.source();
  for (const std::uint32_t offset : headers) {
    if (offset == kNoOffset) continue;
    DecodeError error = DecodeError::kNone;
    if (!MoveSourceTo(source, offset) || decoder_.DecodeNextChunk(error) == DecodeResult::kStop) {
      return false;
    }
  }
  return true;
}

bool FrameSeeker::Restore(const SeekPoint& point) {
  if (!ReplayHeaders(point)) return false;
  if (point.key_frame) {
    // Two frames make the stream a running one (its frame order past the start); a B frame
    // after them when the key frame followed one. They paint nothing and change no colour.
    VideoDecoder& video = decoder_.video_;
    for (int i = 0; i < 2; ++i) {
      if (video.DecodeVideoFrame(FrameKind::kP, kEmptyFrame).status != VideoStatus::kOk) {
        return false;
      }
    }
    if (point.after_b_frame &&
        video.DecodeVideoFrame(FrameKind::kB, kEmptyFrame).status != VideoStatus::kOk) {
      return false;
    }
  }
  if (decoder_.palette_) {
    for (std::size_t i = 0; i < point.colours.size(); ++i) {
      const auto& colour = point.colours[i];
      decoder_.palette_->SetEntry(static_cast<std::uint8_t>(i), colour[0], colour[1], colour[2]);
    }
  }
  decoder_.g726_ = point.g726;
  decoder_.ima_ = point.ima;
  decoder_.frame_counter_ = point.frame_counter;
  return true;
}

bool FrameSeeker::DecodeSound(const SeekPoint& point) {
  // The sound of the frame's time lies before the resume point: its audio chunks are decoded
  // first, everything else between is passed over.
  MediaSource& source = *decoder_.source();
  if (!MoveSourceTo(source, point.audio_offset)) return false;
  while (source.Position() < point.resume_offset) {
    ChunkHeader header;
    if (!ReadChunkHeader(source, header)) return false;
    DecodeError error = DecodeError::kNone;
    if (header.type == ChunkAudioData && header.object_number == 0) {
      if (decoder_.HandleAudioChunk(header, error) == DecodeResult::kStop) return false;
    } else if (source.Skip(header.length) != header.length) {
      return false;
    }
  }
  return true;
}

SeekOutcome FrameSeeker::SeekToFrame(std::uint32_t n) {
  const SeekOutcome indexed = EnsureIndexed(n);
  if (indexed != SeekOutcome::kDone) return indexed;
  const SeekPoint* point = index_.SeekPointFor(n);
  if (point == nullptr) return SeekOutcome::kNotInFile;

  decoder_.Halt();
  // Decoding on from where the decoder stands is shorter when it is exact and between the
  // seek point and the frame.
  // (A decoder that decoded on by itself since has moved: its position tells.)
  if (decoder_exact_ && decoder_at_ != kNoFrame && decoder_at_ < n &&
      decoder_at_ >= point->frame_number && decoder_.source()->Position() == last_end_) {
    sound_.MoveTarget(TargetSample(n));
    return DecodeForwardTo(n, decoder_at_ + 1, point->frame_number);
  }

  decoder_at_ = kNoFrame;
  decoder_exact_ = false;
  CaptureScope capture(decoder_, sound_);
  StartSound(point->audio_chunk, n);
  if (!Restore(*point) || (point->audio_offset < point->resume_offset && !DecodeSound(*point)) ||
      !MoveSourceTo(*decoder_.source(), point->resume_offset)) {
    sound_.Clear();
    return SeekOutcome::kStopped;
  }
  return DecodeForwardTo(n, point->shown_before, point->frame_number);
}

SeekOutcome FrameSeeker::DecodeForwardTo(std::uint32_t n, std::uint32_t next_number,
                                         std::uint32_t first_exact) {
  CaptureScope capture(decoder_, sound_);
  decoded_by_last_ = 0;
  for (;;) {
    DecodeError error = DecodeError::kNone;
    const DecodeResult result = decoder_.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) {
      decoder_at_ = kNoFrame;
      decoder_exact_ = false;
      sound_.Clear();
      return SeekOutcome::kStopped;
    }
    if (result == DecodeResult::kAudioHeader) {
      // A new audio stream: its chunks count from 0 and its sound starts with the next frame.
      StartSound(0, n);
    }
    if (result == DecodeResult::kFrameReady || result == DecodeResult::kVideoHeader) {
      ++decoded_by_last_;
    }
    if (result != DecodeResult::kFrameReady) continue;
    const std::uint32_t number = next_number++;
    // Frames before the seek point's first exact one come from references the seek did not
    // decode: they are neither kept nor shown.
    if (number >= first_exact) CacheDecoderOutput(number);
    if (number == n) break;
  }
  decoder_at_ = n;
  decoder_exact_ = true;
  last_end_ = decoder_.source()->Position();
  ShowDecoderOutput(n);
  return SeekOutcome::kDone;
}

SeekOutcome FrameSeeker::SeekToTime(std::int64_t time_us) {
  // The time may lie past what is indexed: index on until it is reached or the file ends.
  MediaSource* source = decoder_.source();
  if (source == nullptr) return SeekOutcome::kNoFile;
  while (!index_.finished() &&
         (index_.frame_count() == 0 || index_.MediaTimeOf(index_.frame_count() - 1) < time_us)) {
    index_.IndexSome(*source, IndexBudget{kIndexChunksPerPass});
  }
  const std::uint32_t n = index_.FrameAt(time_us);
  if (n == kNoFrame) return SeekOutcome::kNotInFile;
  return SeekToFrame(n);
}

SeekOutcome FrameSeeker::StepBack() {
  if (shown_.frame == kNoFrame || shown_.frame == 0) return SeekOutcome::kNothingToDo;
  const std::uint32_t n = shown_.frame - 1;
  if (const auto cached = cache_.Find(n)) {
    ShowCached(*cached);
    return SeekOutcome::kDone;
  }
  return SeekToFrame(n);
}

SeekOutcome FrameSeeker::StepForward() {
  if (shown_.frame == kNoFrame) return SeekOutcome::kNothingToDo;
  const std::uint32_t n = shown_.frame + 1;
  if (decoder_at_ != kNoFrame && n < decoder_at_) {
    if (const auto cached = cache_.Find(n)) {
      ShowCached(*cached);
      return SeekOutcome::kDone;
    }
  }
  if (n == decoder_at_ && decoder_.source()->Position() == last_end_) {
    ShowDecoderOutput(n);
    return SeekOutcome::kDone;
  }
  return SeekToFrame(n);
}

SeekOutcome FrameSeeker::SyncDecoder() {
  if (shown_.frame == kNoFrame ||
      (shown_.frame == decoder_at_ && decoder_.source()->Position() == last_end_)) {
    return SeekOutcome::kNothingToDo;
  }
  return SeekToFrame(shown_.frame);
}

void FrameSeeker::NoteFramePresented() {
  MediaSource* source = decoder_.source();
  if (source == nullptr) return;
  const std::uint32_t end = source->Position();
  // Playback may be ahead of the index: it catches up first (a few chunks when it keeps pace).
  while (!index_.finished() && index_.indexed_to() < end) {
    index_.IndexSome(*source, IndexBudget{kIndexChunksPerPass});
  }
  std::uint32_t n = index_.FrameEndingAt(end);
  // The flush at the end of a stream with B frames shows a second frame at the same place.
  if (n != kNoFrame && end == last_end_ && shown_.frame != kNoFrame && shown_.frame >= n) {
    n = shown_.frame + 1;
  }
  // Past the end of what can be indexed (a damaged file): the frame after the last one known.
  if (n == kNoFrame && decoder_at_ != kNoFrame) n = decoder_at_ + 1;
  last_end_ = end;
  sound_.Clear();
  decoder_exact_ = false;
  decoder_at_ = n;
  if (n == kNoFrame) {
    shown_ = ShownPicture{};
    return;
  }
  CacheDecoderOutput(n);
  ShowDecoderOutput(n);
}

void FrameSeeker::NoteRewound() {
  Reset();
  // The primed first frame is on screen; the decoder starts over from the file's start.
  if (decoder_.output_frame() != nullptr) {
    ShowDecoderOutput(0);
    decoder_at_ = kNoFrame;
  }
}

bool FrameSeeker::QueueSeekSound() {
  const std::span<const std::int16_t> held = sound_.kept();
  AudioOutput* output = decoder_.audio_output();
  const bool can = !held.empty() && output != nullptr && decoder_.audio_enabled() &&
                   decoder_at_ != kNoFrame && decoder_at_ == shown_.frame &&
                   decoder_.source()->Position() == last_end_;
  bool queued = false;
  if (can) {
    const std::span<std::int16_t> buffer =
        output->AcquireBuffer(static_cast<std::int32_t>(held.size()));
    if (buffer.size() == held.size()) {
      std::copy(held.begin(), held.end(), buffer.begin());
      queued = output->SubmitBuffer();
    }
  }
  sound_.Clear();
  return queued;
}

void FrameSeeker::CacheDecoderOutput(std::uint32_t n) {
  const std::uint8_t* frame = decoder_.output_frame();
  if (frame == nullptr || decoder_.palette() == nullptr || cache_.limit() == 0) return;
  const auto size = static_cast<std::size_t>(decoder_.frame_width()) *
                    static_cast<std::size_t>(decoder_.frame_height());
  cache_.Put(n, {frame, size}, decoder_.frame_width(), decoder_.frame_height(),
             RgbTableOf(*decoder_.palette()));
}

void FrameSeeker::ShowDecoderOutput(std::uint32_t n) {
  colours_ = decoder_.palette() != nullptr ? RgbTableOf(*decoder_.palette()) : RgbTable{};
  shown_ = ShownPicture{
      n,    decoder_.frame_width(), decoder_.frame_height(), decoder_.output_frame(), &colours_,
      false};
}

void FrameSeeker::ShowCached(const CachedFrame& frame) {
  shown_ =
      ShownPicture{frame.number, frame.width, frame.height, frame.indices, frame.colours, true};
}

}  // namespace velmora
