#include "encoder/video_stream_encoder.h"

#include "container/records.h"

namespace velmora::encoder {

VideoStreamEncoder::VideoStreamEncoder(int width, int height, int format_version, bool b_stream)
    : width_(width),
      height_(height),
      b_stream_(b_stream),
      coder_(width, height, format_version, b_stream) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  newest_.resize(pixels);
  older_.resize(pixels);
}

void VideoStreamEncoder::Encode(const PlannedFrame& frame, FrameKind kind, FrameChunk& chunk,
                                std::vector<std::uint8_t>& picture) {
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  picture.resize(pixels);
  std::vector<PaletteChange> update;
  // A B frame shows the palette of the reference frames around it, so only reference
  // frames start palettes (the planner makes sure of that).
  if (kind != FrameKind::kB && frame.epoch != written_epoch_) {
    update =
        PaletteChanges(written_epoch_ ? &written_epoch_->palette : nullptr, frame.epoch->palette);
    written_epoch_ = frame.epoch;
  }

  FrameJob job;
  job.kind = kind;
  job.target = frame.indices.data();
  job.palette_update = update;
  if (kind == FrameKind::kB) {
    // Shown between the two newest reference frames: the older one is the past reference.
    job.base = older_.data();
    job.alternative_base = newest_.data();
    job.past = older_.data();
    job.future = newest_.data();
  } else {
    job.base = have_newest_ ? newest_.data() : nullptr;
    job.past = job.base;
    // The other reference as base picture exists from the third frame of a B stream on.
    if (b_stream_ && frames_coded_ >= 2 && have_older_) job.alternative_base = older_.data();
  }
  coder_.SetNearColours(&frame.epoch->near);
  FrameReport report;
  coder_.Encode(job, chunk.payload, picture.data(), report);
  chunk.kind = kind;
  chunk.copies = report.copies;
  chunk.chunk_type = kind == FrameKind::kKey ? ChunkKeyFrame
                     : kind == FrameKind::kP ? ChunkPFrame
                                             : ChunkBFrame;
  const long index = static_cast<long>(frame.display_index);
  if (!b_stream_) {
    chunk.shown = index;
  } else if (kind == FrameKind::kB) {
    chunk.shown = index;
  } else {
    chunk.shown = last_anchor_;  // a new reference frame releases the one before it
    last_anchor_ = index;
  }
  if (kind != FrameKind::kB) {
    if (b_stream_) {
      older_.swap(newest_);
      have_older_ = have_newest_;
    }
    newest_ = picture;
    have_newest_ = true;
  }
  ++frames_coded_;
}

}  // namespace velmora::encoder
