#pragma once

#include <cstdint>
#include <string>

#include "engine/media_decoder.h"
#include "engine/playback_state.h"

namespace velmora {

// What the renderer reads from the document each time it draws: the open file (or none),
// the display options, where playback stands and the info bar's text and progress. The
// document owns it; the renderer clears `info_bar_dirty` when it has drawn the bar.
struct PresentationInputs {
  const MediaDecoder* decoder = nullptr;
  bool show_info = false;
  bool zoom = false;
  bool direct_screen = false;
  PlaybackState state = PlaybackState::kNone;
  std::string status_text;  // UTF-8
  std::uint32_t progress_permille = 0;
  bool info_bar_dirty = false;
};

}  // namespace velmora
