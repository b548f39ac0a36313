#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "video/frame_decoder.h"
#include "video/pending_palette.h"

namespace velmora {

// Whether a key frame paints its whole picture by itself. A key frame may leave pixels as the
// base picture had them (a tree smaller than the picture, paint value 255, uncoded leaves in
// the first format version, block copies, a base from the older reference), and such a frame
// is no place to start decoding from. The frame is decoded twice, over planes of two different
// values: every pixel it takes from a reference comes out different, every painted one the same.
class KeyFrameCheck {
 public:
  // `payload` is the whole frame payload, flags byte first. False also when the scratch planes
  // cannot be had.
  bool SelfContained(std::span<const std::uint8_t> payload, int width, int height,
                     int format_version);

 private:
  bool EnsurePlanes(std::size_t size);

  std::unique_ptr<std::uint8_t[]> planes_;  // two current planes and one reference
  std::size_t plane_size_ = 0;
  FrameDecoder decoder_;
  PendingPalette pending_;
};

}  // namespace velmora
