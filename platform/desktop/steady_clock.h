#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace velmora {

// The real clock of the desktop: a monotonic millisecond counter and a real sleep.
class SteadyClock final : public Clock {
 public:
  SteadyClock();
  std::uint32_t Ticks() override;
  void Sleep(std::uint32_t milliseconds) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace velmora
