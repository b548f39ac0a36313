#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "engine/media_decoder.h"

namespace velmora {

// `--framecrc`: for every frame the playback loop presents, one line "frame N WxH
// crc32=xxxxxxxx", the CRC over the RGB24 pixels of the frame as the renderer draws it at
// zoom 1 without the info bar, the way `vlm decode --framecrc` numbers and sums frames.
class FrameCrcLog {
 public:
  explicit FrameCrcLog(std::FILE* out) : out_(out) {}
  void Log(const MediaDecoder& decoder, std::uint32_t number);

 private:
  std::FILE* out_;
  VideoRenderer renderer_;
  std::unique_ptr<MemoryDrawingContext> canvas_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace velmora
