#pragma once

#include <cstdint>

namespace velmora {

// Milliseconds since some fixed start, and a way to wait. Playback paces itself by it and
// the audio queue waits on it for a free buffer; tests drive it by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wraps around like a 32-bit tick counter; callers compare differences only.
  virtual std::uint32_t Ticks() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace velmora
