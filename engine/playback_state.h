#pragma once

#include <cstdint>

namespace velmora {

// Where the player stands with the open file. The values are also what the frame's
// command-state message carries, so they are fixed.
enum class PlaybackState : std::int32_t {
  kNone = 0,     // no file has been opened
  kReady = 1,    // a file has just been opened; its first frame is decoded
  kPlaying = 2,  // the playback loop is running frames
  kPaused = 3,   // stopped where it was; Play or Next frame continues from there
  kStopped = 4,  // ended or stopped; the decoder is back at the start
};

}  // namespace velmora
