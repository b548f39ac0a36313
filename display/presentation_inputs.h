#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/frame_seeker.h"
#include "engine/media_decoder.h"
#include "engine/playback_state.h"

namespace velmora {

// The lines of the statistics overlay, kept so that rewriting them reuses their storage.
struct StatisticsText {
  static constexpr std::size_t kMaxLines = 8;
  std::array<std::string, kMaxLines> lines;
  std::size_t count = 0;
};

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
  // A frame shown instead of the decoder's output: a backward step from the seeker's cache.
  const ShownPicture* picture = nullptr;
  // The statistics overlay over the top left of the video area, when on.
  bool show_statistics = false;
  StatisticsText statistics;
};

}  // namespace velmora
