#include "video/video_decoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "video/video_palette.h"

namespace velmora {
namespace {

constexpr std::uint8_t kFlagBaseFromFuture = 0x80;
constexpr std::uint8_t kFlagApplyPendingPalette = 0x40;

}  // namespace

VideoDecoder::VideoDecoder() = default;

VideoDecoder::~VideoDecoder() = default;

std::uint8_t* VideoDecoder::Plane(int role) const {
  return planes_[static_cast<std::size_t>(role)].get();
}

bool VideoDecoder::PlanesReady() const {
  return planes_[0] && planes_[1] && (!has_b_frames_ || planes_[2]);
}

bool VideoDecoder::AllocatePlane(int plane) {
  const auto size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // Zeroed, so that a frame that paints nothing shows the same picture on every run.
  planes_[static_cast<std::size_t>(plane)].reset(new (std::nothrow) std::uint8_t[size]());
  return planes_[static_cast<std::size_t>(plane)] != nullptr;
}

void VideoDecoder::FreePlanes() {
  for (auto& plane : planes_) plane.reset();
  // The output must never name a freed plane.
  output_ = kNoPlane;
}

void VideoDecoder::Reset() {
  FreePlanes();
  current_ = past_ = future_ = kNoPlane;
  width_ = 0;
  height_ = 0;
  has_b_frames_ = false;
  frames_decoded_ = 0;
  last_kind_ = FrameKind::kB;
  flush_done_ = true;
  pending_.Clear();
}

VideoStatus VideoDecoder::SetupVideoStream(int stream_kind, int width, int height) {
  has_b_frames_ = stream_kind == kStreamWithBFrames;
  frames_decoded_ = 0;
  last_kind_ = FrameKind::kB;
  pending_.Clear();
  flush_done_ = true;

  if ((width_ == 0 && height_ == 0) || width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    FreePlanes();
    const bool fits =
        width >= 0 && height >= 0 &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxFramePixels;
    if (fits && AllocatePlane(0) && AllocatePlane(1) && has_b_frames_) AllocatePlane(2);
    if (palette_ != nullptr) {
      if (!palette_->Prepare(width, height)) {
        FreePlanes();
        return VideoStatus::kOutOfMemory;
      }
      palette_->SetEntry(255, 0, 0, 0);
    }
  } else if (has_b_frames_ && planes_[0] && planes_[1] && !planes_[2]) {
    // A stream of the same size that gains B frames needs its third plane now.
    AllocatePlane(2);
  }

  if (!PlanesReady()) {
    FreePlanes();
    return VideoStatus::kOutOfMemory;
  }
  return VideoStatus::kOk;
}

void VideoDecoder::BindRoles() {
  past_ = 0;
  current_ = 1;
  future_ = has_b_frames_ ? 2 : kNoPlane;
}

void VideoDecoder::PrepareBase(FrameKind kind, std::uint8_t flags) {
  const auto size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (!has_b_frames_ || frames_decoded_ < 2) {
    // The current plane keeps the last picture as its base; it becomes the past reference.
    std::memcpy(Plane(past_), Plane(current_), size);
    return;
  }
  if (last_kind_ != FrameKind::kB) std::swap(current_, future_);
  if (kind != FrameKind::kB) std::swap(past_, future_);
  const int base = (flags & kFlagBaseFromFuture) != 0 ? future_ : past_;
  std::memcpy(Plane(current_), Plane(base), size);
}

FrameResult VideoDecoder::DecodeVideoFrame(FrameKind kind, std::span<const std::uint8_t> payload) {
  FrameResult result;
  if (!PlanesReady()) {
    result.status = VideoStatus::kOutOfMemory;
    return result;
  }
  // Without B frames there is no future reference, and a B frame must not become the base
  // of the frames after it: it is ignored, like a B frame that is skipped.
  if (kind == FrameKind::kB && !has_b_frames_) {
    result.damage = FrameDamage::kNoFutureReference;
    return result;
  }

  if (frames_decoded_ == 0) BindRoles();
  // An empty payload has no flags byte either: flags 0 and no sub-chunks.
  const std::uint8_t flags = payload.empty() ? 0 : payload[0];
  const auto sub_chunks = payload.empty() ? payload : payload.subspan(1);

  if (!pending_.empty() && (kind != FrameKind::kB || (flags & kFlagApplyPendingPalette) != 0)) {
    pending_.ApplyTo(palette_);
  }
  // Colours of a key or P frame that is held back wait until it is shown.
  const bool at_once = frames_decoded_ == 0 || !has_b_frames_ || kind == FrameKind::kB;

  PrepareBase(kind, flags);
  ++frames_decoded_;

  const FrameBuffers buffers{Plane(current_), Plane(past_), PlaneOrNone(future_), width_, height_};
  const FrameCoding coding{kind, format_version_};
  const PaletteTarget palette{palette_, &pending_, at_once};
  result.damage = frame_decoder_.DecodeSubChunks(sub_chunks, buffers, coding, palette).damage;

  output_ = at_once ? current_ : past_;
  last_kind_ = kind;
  flush_done_ = false;
  result.ready = !(has_b_frames_ && frames_decoded_ < 2);
  return result;
}

bool VideoDecoder::FlushHeldFrame() {
  if (flush_done_ || !PlanesReady()) return false;
  if (!pending_.empty()) pending_.ApplyTo(palette_);
  ++frames_decoded_;
  flush_done_ = true;
  output_ = last_kind_ == FrameKind::kB ? future_ : current_;
  return true;
}

}  // namespace velmora
