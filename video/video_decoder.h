#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "video/frame_decoder.h"
#include "video/pending_palette.h"
#include "video/video_types.h"

namespace velmora {

class VideoPalette;

// What one DecodeVideoFrame call did.
struct FrameResult {
  VideoStatus status = VideoStatus::kOk;
  bool ready = false;  // the output frame is to be shown now
  FrameDamage damage = FrameDamage::kNone;
};

// The video decoder of one stream: the three frame planes and their roles, display order
// for streams with B frames, the pending palette entries and the frame payload decoder.
//
// Streams with B frames are decoded in file order and shown in display order: a key or P
// frame is shown once the next key or P frame has been decoded, B frames at once, and the
// frame still held back at the end of the stream by FlushHeldFrame.
class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // The palette that stream headers prepare and palette updates change; not owned, may be
  // none (colours are then dropped).
  void SetPalette(VideoPalette* palette) { palette_ = palette; }
  // The file header's format version; above 3 it is decoded as 3.
  void SetFormatVersion(int version) { format_version_ = version > 3 ? 3 : version; }

  // A video stream header. Planes are reallocated when the size changes, and the third one
  // is added when a stream of the same size gains B frames. Out of memory when a plane or
  // the palette's bitmap info cannot be allocated, or the frame is above kMaxFramePixels;
  // all planes are then freed.
  VideoStatus SetupVideoStream(int stream_kind, int width, int height);
  // One video frame chunk: its flags byte and sub-chunks. Out of memory, with nothing
  // changed, when the planes are missing.
  FrameResult DecodeVideoFrame(FrameKind kind, std::span<const std::uint8_t> payload);
  // At the end of a stream with B frames: the frame held back becomes the output frame.
  // False, with nothing changed, when there is nothing to flush.
  bool FlushHeldFrame();
  // Back to the state before any stream header: no planes, size 0.
  void Reset();

  // The picture to show: frame_width() x frame_height() palette indices, row stride
  // frame_width(); none before the first frame of a stream and after a size change.
  const std::uint8_t* output_frame() const { return PlaneOrNone(output_); }
  int frame_width() const { return width_; }
  int frame_height() const { return height_; }

  int format_version() const { return format_version_; }
  bool has_b_frames() const { return has_b_frames_; }
  std::uint32_t frames_decoded() const { return frames_decoded_; }
  FrameKind last_kind() const { return last_kind_; }
  bool flush_done() const { return flush_done_; }
  const PendingPalette& pending_palette() const { return pending_; }
  // The planes by role, for tests and tools.
  const std::uint8_t* current_plane() const { return PlaneOrNone(current_); }
  const std::uint8_t* past_reference() const { return PlaneOrNone(past_); }
  const std::uint8_t* future_reference() const { return PlaneOrNone(future_); }

 private:
  static constexpr int kNoPlane = -1;

  bool PlanesReady() const;
  bool AllocatePlane(int plane);
  void FreePlanes();
  void BindRoles();
  void PrepareBase(FrameKind kind, std::uint8_t flags);
  std::uint8_t* Plane(int role) const;
  const std::uint8_t* PlaneOrNone(int role) const {
    return role == kNoPlane ? nullptr : Plane(role);
  }

  VideoPalette* palette_ = nullptr;
  int format_version_ = 1;

  std::array<std::unique_ptr<std::uint8_t[]>, 3> planes_;
  int current_ = kNoPlane;
  int past_ = kNoPlane;
  int future_ = kNoPlane;
  int output_ = kNoPlane;
  int width_ = 0;
  int height_ = 0;
  bool has_b_frames_ = false;
  std::uint32_t frames_decoded_ = 0;
  FrameKind last_kind_ = FrameKind::kB;
  bool flush_done_ = true;

  PendingPalette pending_;
  FrameDecoder frame_decoder_;
};

}  // namespace velmora
