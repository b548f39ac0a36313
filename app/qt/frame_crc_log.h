#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/emulated/screen_memory_drawing_context.h"
#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "engine/media_decoder.h"
#include "platform/emulated/emulated_screen.h"

namespace velmora {

// `--framecrc`: for every frame the playback loop presents, one line "frame N WxH
// crc32=xxxxxxxx", the CRC over the RGB24 pixels of the frame as the renderer draws it at
// zoom 1 without the info bar, the way `vlm decode --framecrc` numbers and sums frames. On an
// emulated handheld the frame is drawn on a screen of that model's kind the size of the frame,
// by the road the view takes (straight into its display memory when `direct`), and read back
// as the window shows that screen's pixels.
class FrameCrcLog {
 public:
  explicit FrameCrcLog(std::FILE* out, const EmulatedScreen* model = nullptr)
      : out_(out), model_(model) {}
  void Log(const MediaDecoder& decoder, std::uint32_t number, bool direct = false);

 private:
  // Draws the frame on the model's kind of screen into rgb_; false when it cannot be had.
  bool DrawOnModel(const MediaDecoder& decoder, bool direct);

  std::FILE* out_;
  const EmulatedScreen* model_;
  VideoRenderer renderer_;
  std::unique_ptr<MemoryDrawingContext> canvas_;
  std::unique_ptr<EmulatedScreen> model_screen_;
  ScreenMemoryResources model_resources_;
  bool model_direct_ = false;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace velmora
