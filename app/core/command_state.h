#pragma once

#include "engine/playback_state.h"

namespace velmora {

// Which transport commands are enabled, by playback state.
struct CommandEnabling {
  bool play = false;
  bool next_frame = false;
  bool stop = false;
  friend bool operator==(const CommandEnabling&, const CommandEnabling&) = default;
};

// The enabling of a state; a value outside the five states keeps `current`.
constexpr CommandEnabling EnablingOf(PlaybackState state, CommandEnabling current) {
  switch (state) {
    case PlaybackState::kNone:
      return {false, false, false};
    case PlaybackState::kReady:
    case PlaybackState::kStopped:
      return {true, true, false};
    case PlaybackState::kPlaying:
      return {false, true, true};
    case PlaybackState::kPaused:
      return {true, true, true};
  }
  return current;
}

}  // namespace velmora
