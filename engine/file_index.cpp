/*
 * Builds the index by running chunks through a decoder of its own and watching what comes out.
 * Each step peeks at the next chunk, notes what is lost once it is decoded (its offset and the
 * audio decoder states), decodes it, and learns from the result and the plane addresses which
 * frame was shown. A key frame therefore gets its number late: its entry and seek point are
 * prepared before decoding and completed when its plane is shown. The lists grow in file and frame
 * order, and the binary searches of the lookups rest on that order. The caller's source is bound
 * for the length of one call.
 */
#include "engine/file_index.h"

#include <algorithm>
#include <new>
#include <utility>

#include "container/records.h"
#include "video/pending_palette.h"
#include "video/video_palette.h"

namespace velmora {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::uint8_t kFlagBaseFromFuture = 0x80;

// Turns a failed allocation into false, so that running out of memory ends as an index status
// instead of an exception. The list keeps the items it had.
template <typename T>
bool TryPush(std::vector<T>& list, T item) {
  try {
    list.push_back(std::move(item));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool IsFrameChunk(std::uint8_t type) {
  return type == ChunkKeyFrame || type == ChunkPFrame || type == ChunkBFrame;
}

// Whatever is neither a key nor a P frame counts as B, so the type must have passed IsFrameChunk
// first.
FrameKind KindOfChunk(std::uint8_t type) {
  return type == ChunkKeyFrame ? FrameKind::kKey
                               : (type == ChunkPFrame ? FrameKind::kP : FrameKind::kB);
}

}  // namespace

// One buffer serves chunk after chunk, and each overwrites the samples of the last. An empty span
// makes the decoder drop the chunk and go on; it does not stop the indexing.
std::span<std::int16_t> FileIndex::Sink::CaptureBuffer(std::int32_t samples) {
  // The sizes a sound device takes; others are dropped as the device drops them.
  if (samples <= 0 || samples > WaveOutDevice::kMaxBufferSamples) return {};
  // Grows but does not shrink: after a chunk of 1000 samples, one of 800 uses the same memory.
  if (samples > capacity_) {
    buffer_.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(samples)]);
    // A failed allocation has already released the old buffer, so the capacity goes to 0 and the
    // next chunk tries again.
    capacity_ = buffer_ ? samples : 0;
    if (!buffer_) return {};
  }
  return {buffer_.get(), static_cast<std::size_t>(samples)};
}

FileIndex::FileIndex()
    : decoder_(std::make_unique<MediaDecoder>(
          PlaybackPorts{ports_.screen, ports_.wave_out, ports_.clock})) {
  // With a capture set, audio chunks are decoded although no sound is switched on. The decoder
  // states copied into marks and seek points depend on this.
  decoder_->SetAudioCapture(&sink_);
  Reset();
}

void FileIndex::Reset() {
  auto source = std::unique_ptr<LookaheadSource>(new (std::nothrow) LookaheadSource);
  // A borrowed pointer, taken before ownership moves into the decoder. It is cleared when Attach
  // fails, and IndexSome then returns before using it.
  source_ = source.get();
  status_ = IndexStatus::kMore;
  if (!source_ || decoder_->Attach(std::move(source), decoder_->CreatePalette(), nullptr) !=
                      DecodeError::kNone) {
    source_ = nullptr;
    status_ = IndexStatus::kOutOfMemory;
  }
  cursor_ = 0;
  entries_.clear();
  seek_points_.clear();
  frames_.clear();
  timing_.clear();
  audio_.clear();
  headers_ = {kNoOffset, kNoOffset, kNoOffset};
  audio_chunks_ = 0;
  // The marks keep their old contents; a count of 0 is what makes PlaceSound ignore them.
  mark_count_ = mark_next_ = 0;
  held_ = HeldKeyFrame{};
  kind_planes_ = {};
}

// A finished index gives its status whatever the size of the file. A file of exactly max_bytes is
// still indexed, and the default budget has no clock, so the run goes on until the status leaves
// kMore.
IndexStatus FileIndex::IndexAll(MediaSource& source, std::uint32_t max_bytes) {
  if (finished()) return status_;
  if (source.Length() > max_bytes) return IndexStatus::kMore;
  return IndexSome(source, IndexBudget{});
}

IndexStatus FileIndex::IndexSome(MediaSource& source, const IndexBudget& budget) {
  if (finished() || source_ == nullptr) return status_;
  // Playback reads through the same source, so its position is put back at the end, also when
  // indexing stops or the move to the cursor fails.
  const std::uint32_t saved = source.Position();
  source_->Bind(&source);
  if (!MoveSourceTo(source, cursor_)) {
    status_ = IndexStatus::kDamaged;
  } else {
    const std::uint32_t start = budget.clock != nullptr ? budget.clock->Ticks() : 0;
    for (std::uint32_t chunks = 0; chunks < budget.max_chunks && !finished(); ++chunks) {
      status_ = Step();
      // Tested after the step, so even a time budget of 0 gets one chunk done and repeated calls
      // move forward.
      if (budget.clock != nullptr && budget.clock->Ticks() - start >= budget.max_milliseconds) {
        break;
      }
    }
  }
  // When decoding stops, Step has already set the cursor to the start of the chunk that stopped
  // it, and that place must not be overwritten here.
  if (!finished()) cursor_ = source_->Position();
  source_->Bind(nullptr);
  MoveSourceTo(source, saved);
  return status_;
}

bool FileIndex::Push(IndexEntry entry) {
  return TryPush(entries_, entry);
}

IndexStatus FileIndex::Step() {
  const std::uint32_t offset = source_->Position();
  ChunkHeader header;
  std::span<const std::uint8_t> ahead;
  // A chunk with another object number, or one that cannot be peeked, gets no entry but still goes
  // to the decoder, which decides whether it is skipped, the end or damage.
  const bool known = source_->PeekChunk(0, header, ahead) && header.object_number == 0;
  // Frames count from 0, so the number shown so far is the number of the next: after 10 frames, a
  // header here is entered with frame 10.
  const auto next_frame = static_cast<std::uint32_t>(frames_.size());
  const VideoDecoder& video = decoder_->video();
  HeldKeyFrame fresh;
  bool ok = true;

  if (known) {
    switch (header.type) {
      case ChunkFileHeader:
        ok = Push({IndexEntryKind::kFileHeader, offset, next_frame, MediaTimeOf(next_frame)});
        headers_[0] = offset;
        break;
      // The header's offset goes into headers_[1] in OnVideoHeaderDone, once the decoder has
      // handled it.
      case ChunkVideoHeader:
        ok = Push({IndexEntryKind::kVideoHeader, offset, next_frame, MediaTimeOf(next_frame)});
        // A frame still held back is lost to the new stream: it is never shown.
        held_.active = false;
        break;
      case ChunkAudioHeader:
        ok = Push({IndexEntryKind::kAudioHeader, offset, next_frame, MediaTimeOf(next_frame)});
        headers_[2] = offset;
        break;
      case ChunkKeyFrame:
      case ChunkPFrame:
      case ChunkBFrame: {
        // The whole payload of a key frame, for the check; the flags byte of the others.
        const std::span<const std::uint8_t> payload =
            source_->PeekPayload(header.type == ChunkKeyFrame ? header.length : 1);
        // A reference frame that takes its base from the older reference reaches back past
        // the key frame held before it: decoding from that key frame would not be exact.
        if (header.type != ChunkBFrame && held_.active && video.has_b_frames() &&
            !payload.empty() && (payload[0] & kFlagBaseFromFuture) != 0) {
          // This gives up the seek point alone; the entry of the key frame still gets its frame
          // number in Resolve.
          held_.seekable = false;
        }
        if (header.type == ChunkKeyFrame) {
          ok = Push({IndexEntryKind::kKeyFrame, offset, kNoFrame, 0});
          // Must follow the push directly, as the key frame remembers its entry as the last one in
          // the list.
          if (ok) PrepareKeyFrame(offset, payload, header.length, fresh);
        }
        break;
      }
      case ChunkAudioData: {
        AudioMark& mark = marks_[mark_next_];
        mark.offset = offset;
        mark.chunk = audio_chunks_;
        // Copied before the chunk is decoded, since a seek that restarts at this chunk needs the
        // decoders as they were in front of it. The marks form a ring: after 70 counted chunks it
        // holds chunks 6 to 69, and slot 6 is overwritten next.
        mark.g726 = decoder_->g726_decoder();
        mark.ima = decoder_->ima_decoder();
        mark_next_ = (mark_next_ + 1) % kAudioLookBack;
        mark_count_ = std::min(mark_count_ + 1, kAudioLookBack);
        break;
      }
      default:
        break;
    }
  }
  if (!ok) return IndexStatus::kOutOfMemory;

  // These are read before the decoder moves on. The count shows afterwards whether the chunk
  // really yielded a frame, and the plane address says which picture was current until then.
  const std::uint32_t decoded_before = video.frames_decoded();
  const std::uint8_t* current_before = video.current_plane();
  const bool copies_base = !video.has_b_frames() || decoded_before < 2;
  DecodeError error = DecodeError::kNone;
  const DecodeResult result = decoder_->DecodeNextChunk(error);

  if (known && IsFrameChunk(header.type) && video.frames_decoded() == decoded_before + 1) {
    // Without B frames, and for the first two frames of a stream with them, the picture in the
    // current plane was copied into the past reference first: it lives on there.
    if (copies_base && decoded_before > 0) {
      // Comes before the new frame's kind is set, because the current plane may keep its address
      // and its old kind would be lost. With a key frame followed by a P frame, the past reference
      // becomes key and the current plane P.
      SetPlaneKind(video.past_reference(), KindOfPlane(current_before));
      if (held_.active && held_.plane == current_before) held_.plane = video.past_reference();
    }
    // The frame just decoded is in the current plane.
    SetPlaneKind(video.current_plane(), KindOfChunk(header.type));
    if (fresh.active) fresh.plane = video.current_plane();
  } else {
    // No frame was decoded, so no plane can show this key frame later; its entry keeps kNoFrame.
    fresh.active = false;
  }

  switch (result) {
    case DecodeResult::kStop:
      cursor_ = offset;
      // Running out of data exactly between two chunks is the normal end of a file. A read that
      // fails inside a chunk, or any other error, counts as damage.
      return error == DecodeError::kReadFailed && decoder_->ended_at_chunk_boundary()
                 ? IndexStatus::kComplete
                 : IndexStatus::kDamaged;
    case DecodeResult::kFrameReady:
      // The frame shown may be older than the one just decoded, so its kind comes from the plane
      // table and not from the chunk type.
      if (!OnFrameShown(decoder_->output_frame(), KindOfPlane(decoder_->output_frame()), fresh)) {
        return IndexStatus::kOutOfMemory;
      }
      break;
    case DecodeResult::kVideoHeader:
      kind_planes_ = {};  // the planes may have been made anew
      if (!OnVideoHeaderDone(offset)) return IndexStatus::kOutOfMemory;
      break;
    case DecodeResult::kAudioHeader: {
      const std::int32_t rate = decoder_->sample_rate();
      const std::int32_t per_chunk = decoder_->samples_per_chunk();
      if (!TryPush(audio_, AudioSegment{next_frame,
                                        {MediaTimeOf(next_frame), next_frame, rate, per_chunk}})) {
        return IndexStatus::kOutOfMemory;
      }
      // Chunk numbers count within one audio stream, and the old marks hold decoder states of the
      // previous one, so both start afresh.
      audio_chunks_ = 0;
      mark_count_ = mark_next_ = 0;
      break;
    }
    case DecodeResult::kAudioChunk:
      // A chunk the sink had no room for is reported the same way and counted too, which keeps
      // chunk numbers in step with the sound's place in time.
      if (known && header.type == ChunkAudioData) ++audio_chunks_;
      break;
    default:
      break;
  }
  // A key frame not shown yet waits for the frame that shows it.
  if (fresh.active) held_ = std::move(fresh);
  return IndexStatus::kMore;
}

void FileIndex::SetPlaneKind(const std::uint8_t* plane, FrameKind kind) {
  if (plane == nullptr) return;
  // Slots fill from the front, so the first match or empty slot is the right one. With all three
  // taken by other addresses, the last is reused.
  std::size_t slot = kind_planes_.size() - 1;
  for (std::size_t i = 0; i < kind_planes_.size(); ++i) {
    if (kind_planes_[i] == plane || kind_planes_[i] == nullptr) {
      slot = i;
      break;
    }
  }
  kind_planes_[slot] = plane;
  plane_kinds_[slot] = kind;
}

FrameKind FileIndex::KindOfPlane(const std::uint8_t* plane) const {
  for (std::size_t i = 0; i < kind_planes_.size(); ++i) {
    if (kind_planes_[i] == plane && plane != nullptr) return plane_kinds_[i];
  }
  // A plane not noted since the table was last cleared, or a null one, passes as a P frame.
  return FrameKind::kP;
}

// Takes the state as it is before the next chunk is decoded; resume_offset must be set already.
// With B frames, pictures still waiting are shown ahead of the key frame, so shown_before can be
// lower than frame_number, say 3 against 6.
void FileIndex::FillState(SeekPoint& point) const {
  point.shown_before = static_cast<std::uint32_t>(frames_.size());
  point.frame_counter = decoder_->frame_counter();
  point.headers = headers_;
  point.colours = {};
  if (const VideoPalette* palette = decoder_->palette()) {
    if (const BitmapInfo* info = palette->bitmap_info()) {
      for (std::size_t i = 0; i < point.colours.size(); ++i) {
        const ColourEntry& colour = info->colours[i];
        point.colours[i] = {colour.red, colour.green, colour.blue};
      }
    }
  }
  // Sound starts at the resume point unless PlaceSound later moves it back.
  point.audio_offset = point.resume_offset;
  point.audio_chunk = audio_chunks_;
  point.audio_stream = static_cast<std::uint32_t>(audio_.size());
  point.g726 = decoder_->g726_decoder();
  point.ima = decoder_->ima_decoder();
}

void FileIndex::PrepareKeyFrame(std::uint32_t offset, std::span<const std::uint8_t> payload,
                                std::uint32_t length, HeldKeyFrame& key) {
  const std::int32_t stream_kind = decoder_->video_stream_kind();
  if (stream_kind != kStreamWithoutBFrames && stream_kind != kStreamWithBFrames) return;
  const VideoDecoder& video = decoder_->video();
  // Set even when the key frame turns out not to be seekable, so that its entry is still numbered
  // when it is shown.
  key.active = true;
  key.entry = entries_.size() - 1;
  // The first two frames of a stream are decoded from its start instead.
  key.seekable = video.frames_decoded() >= 2 && payload.size() == length &&
                 check_.SelfContained(payload, video.frame_width(), video.frame_height(),
                                      video.format_version());
  if (!key.seekable) return;
  SeekPoint& point = key.point;
  point.resume_offset = offset;
  point.key_frame = true;
  point.after_b_frame = video.has_b_frames() && video.last_kind() == FrameKind::kB;
  FillState(point);
  // The key frame sets the colours still waiting first thing: they are part of its start.
  for (const PendingEntry& entry : video.pending_palette().entries()) {
    point.colours[entry.index] = {entry.red, entry.green, entry.blue};
  }
}

bool FileIndex::OnVideoHeaderDone(std::uint32_t offset) {
  headers_[1] = offset;
  const auto first = static_cast<std::uint32_t>(frames_.size());
  const std::int32_t code = decoder_->frame_rate_code();
  const StreamTiming segment = StreamTimingAt(first).Next(first, code);
  // Replacing keeps first_frame strictly rising, so one frame number never starts two segments.
  if (!timing_.empty() && timing_.back().first_frame == first) {
    timing_.back() = segment;  // no frame of the previous stream was shown
  } else if (!TryPush(timing_, segment)) {
    return false;
  }
  const std::int32_t kind = decoder_->video_stream_kind();
  if (kind != kStreamWithoutBFrames && kind != kStreamWithBFrames) return true;
  SeekPoint point;
  // The header has been read by now, so this is the chunk after it; a seek reads the header again
  // through the headers list.
  point.resume_offset = source_->Position();
  point.frame_number = first;
  FillState(point);
  PlaceSound(point);
  return TryPush(seek_points_, std::move(point));
}

// Numbers the shown frame and completes the key frame whose plane it is, if there is one. The held
// key frame belongs to an earlier chunk and the fresh one to this step; one left unshown here
// becomes the held one afterwards. False means out of memory.
bool FileIndex::OnFrameShown(const std::uint8_t* plane, FrameKind kind, HeldKeyFrame& fresh) {
  const auto number = static_cast<std::uint32_t>(frames_.size());
  if (!TryPush(frames_, IndexedFrame{source_->Position(), kind})) return false;
  if (held_.active && plane == held_.plane) {
    held_.active = false;
    return Resolve(held_, number);
  }
  if (fresh.active && plane == fresh.plane) {
    fresh.active = false;
    return Resolve(fresh, number);
  }
  return true;
}

bool FileIndex::Resolve(HeldKeyFrame& key, std::uint32_t frame) {
  IndexEntry& entry = entries_[key.entry];
  entry.frame_number = frame;
  entry.media_time_us = MediaTimeOf(frame);
  if (!key.seekable) return true;
  key.point.frame_number = frame;
  // Waits until now because the place of the sound follows from the frame number, which was
  // unknown when the point was prepared. The point is then moved away, so a key frame can be
  // resolved once.
  PlaceSound(key.point);
  return TryPush(seek_points_, std::move(key.point));
}

void FileIndex::PlaceSound(SeekPoint& point) const {
  // Marks belong to the current audio stream; a point made before it keeps its own state.
  if (audio_.empty() || mark_count_ == 0 || point.audio_stream != audio_.size()) return;
  const AudioTiming& timing = audio_.back().timing;
  if (timing.sample_rate <= 0 || timing.samples_per_chunk <= 0) return;
  // The chunk that holds the first sample to be heard: sample 22050 with 1000 samples a chunk lies
  // in chunk 22. If the point would start at chunk 30, the sound has to begin 8 chunks earlier.
  const std::int64_t chunk = SoundSampleAt(point.frame_number) / timing.samples_per_chunk;
  if (chunk >= point.audio_chunk) return;  // its sound comes after the resume point
  // The newest mark at or before that chunk, among those before the resume point; the oldest
  // when the sound lies further back than the marks reach.
  const AudioMark* chosen = nullptr;
  for (std::size_t i = 0; i < mark_count_; ++i) {
    // Walks from the newest mark back. Adding the ring size first keeps the unsigned index from
    // going below 0: with mark_next_ at 0, the newest is in slot 63.
    const AudioMark& mark = marks_[(mark_next_ + kAudioLookBack - 1 - i) % kAudioLookBack];
    // A key frame may be shown several chunks after it was decoded, so the ring can hold marks
    // made since; those lie behind the resume point and are passed over.
    if (mark.offset >= point.resume_offset || mark.chunk >= point.audio_chunk) continue;
    chosen = &mark;
    if (mark.chunk <= chunk) break;
  }
  if (chosen == nullptr) return;
  // These four belong to one moment and change together; a decoder state from another chunk would
  // give wrong sound.
  point.audio_offset = chosen->offset;
  point.audio_chunk = chosen->chunk;
  point.g726 = chosen->g726;
  point.ima = chosen->ima;
}

// Among points with the same frame number, as when two stream headers come with no frame between,
// the last one wins. The pointer is into the list, so further indexing or a Reset can invalidate
// it.
const SeekPoint* FileIndex::SeekPointFor(std::uint32_t n) const {
  if (n >= frames_.size()) return nullptr;
  const auto after = std::upper_bound(
      seek_points_.begin(), seek_points_.end(), n,
      [](std::uint32_t frame, const SeekPoint& point) { return frame < point.frame_number; });
  if (after == seek_points_.begin()) return nullptr;
  return &*(after - 1);
}

// Looks through all entries, since headers and key frames that were never shown are mixed in.
// kNoFrame is the largest value and has to be ruled out by name.
std::uint32_t FileIndex::PreviousKeyFrame(std::uint32_t n) const {
  std::uint32_t best = kNoFrame;
  for (const IndexEntry& entry : entries_) {
    if (entry.kind == IndexEntryKind::kKeyFrame && entry.frame_number != kNoFrame &&
        entry.frame_number < n && (best == kNoFrame || entry.frame_number > best)) {
      best = entry.frame_number;
    }
  }
  return best;
}

std::uint32_t FileIndex::NextKeyFrame(std::uint32_t n) const {
  // Here kNoFrame serves as the upper limit, so the first key frame found is below it without a
  // special case.
  std::uint32_t best = kNoFrame;
  for (const IndexEntry& entry : entries_) {
    if (entry.kind == IndexEntryKind::kKeyFrame && entry.frame_number != kNoFrame &&
        entry.frame_number > n && entry.frame_number < best) {
      best = entry.frame_number;
    }
  }
  return best;
}

std::uint32_t FileIndex::FrameEndingAt(std::uint32_t offset) const {
  const auto found = std::lower_bound(
      frames_.begin(), frames_.end(), offset,
      [](const IndexedFrame& frame, std::uint32_t at) { return frame.ready_end < at; });
  // With frames ending at 100, 250 and 250, offset 250 gives frame 1 and offset 200 gives none.
  if (found == frames_.end() || found->ready_end != offset) return kNoFrame;
  return static_cast<std::uint32_t>(found - frames_.begin());
}

StreamTiming FileIndex::StreamTimingAt(std::uint32_t n) const {
  const auto after = std::upper_bound(
      timing_.begin(), timing_.end(), n,
      [](std::uint32_t frame, const StreamTiming& s) { return frame < s.first_frame; });
  // Before any stream header: from 0 at the default rate.
  return after != timing_.begin() ? *(after - 1) : StreamTiming{};
}

std::int64_t FileIndex::MediaTimeOf(std::uint32_t n) const {
  return StreamTimingAt(n).TimeOf(n);
}

std::uint32_t FileIndex::FrameAt(std::int64_t time_us) const {
  if (frames_.empty()) return kNoFrame;
  const auto last = static_cast<std::uint32_t>(frames_.size() - 1);
  // The last stream that starts at or before the time, and the last frame it shows.
  StreamTiming segment;
  std::uint32_t end = last;
  // The first stream is taken even when the time lies before its start, which then gives its first
  // frame.
  for (std::size_t i = 0; i < timing_.size() && (i == 0 || timing_[i].base_us <= time_us); ++i) {
    segment = timing_[i];
    end = i + 1 < timing_.size() ? std::max(timing_[i + 1].first_frame, 1u) - 1 : last;
  }
  const std::int64_t since = time_us > segment.base_us ? time_us - segment.base_us : 0;
  const std::int64_t n =
      segment.first_frame + since * segment.rate_code / StreamTiming::kMicrosecondsPerRateUnit;
  // The division rounds down to the frame already showing. The limits keep a time past a stream's
  // last frame on that frame, and a time past the end on the last frame indexed.
  return static_cast<std::uint32_t>(std::min<std::int64_t>({n, end, last}));
}

std::int64_t FileIndex::SoundSampleAt(std::uint32_t n) const {
  const AudioTiming audio = AudioTimingAt(n);
  if (audio.sample_rate <= 0) return 0;
  const StreamTiming video = StreamTimingAt(n);
  const auto rate = static_cast<std::int64_t>(audio.sample_rate);
  // Frames of one stream are a whole number of rate units apart: no rounding of times.
  const std::uint32_t from = std::max(audio.origin_frame, video.first_frame);
  // Counts from the later of the two starts, and neither lies beyond n, so the difference cannot
  // wrap. Multiplying before the one division leaves a single rounding.
  std::int64_t sample = static_cast<std::int64_t>(n - from) *
                        StreamTiming::kMicrosecondsPerRateUnit * rate /
                        (kMicrosecondsPerSecond * static_cast<std::int64_t>(video.rate_code));
  if (audio.origin_frame < video.first_frame) {
    // The sound began under an earlier video stream, so the time up to this stream's start is
    // added: 2,000,000 microseconds at 8000 Hz are 16000 samples.
    sample += (video.base_us - audio.origin_us) * rate / kMicrosecondsPerSecond;
  }
  return sample > 0 ? sample : 0;
}

AudioTiming FileIndex::AudioTimingAt(std::uint32_t n) const {
  AudioTiming timing;
  for (const AudioSegment& segment : audio_) {
    // Segments lie in frame order, and of two that start at the same frame the later one holds.
    // Before the first, the default rate of 0 stands for no sound.
    if (segment.first_frame > n) break;
    timing = segment.timing;
  }
  return timing;
}

}  // namespace velmora
