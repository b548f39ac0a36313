#pragma once

#include <cstdint>
#include <string>

#include "engine/frame_seeker.h"
#include "engine/media_decoder.h"

namespace velmora {

// The shown frame as a palette PNG at `path`, each pixel `scale` x `scale` (1: its own size).
// False with the reason in `error`.
bool WriteScreenshot(const ShownPicture& shown, int scale, const std::string& path,
                     std::string& error);

// velmora --screenshot-at N OUT.png FILE: frame N (1 is the first, as vlm decode counts them)
// of FILE, found exactly by the index, written as OUT.png without showing a window.
struct ScreenshotRequest {
  std::string clip;
  std::uint32_t frame = 1;
  std::string out;
  int scale = 1;
};
// The exit status: 0 written; 1 the clip does not open or has no such frame; 73 the picture
// cannot be written. `message` says what went wrong.
int TakeScreenshotAt(const PlaybackPorts& ports, const ScreenshotRequest& request,
                     std::string& message);

}  // namespace velmora
