#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace velmora {

// A clock that moves only when told to: Sleep advances it at once instead of waiting.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint32_t start = 0) : now_(start) {}

  std::uint32_t Ticks() override { return now_; }
  void Sleep(std::uint32_t milliseconds) override {
    now_ += milliseconds;
    slept_ += milliseconds;
  }

  void Advance(std::uint32_t milliseconds) { now_ += milliseconds; }
  void Set(std::uint32_t now) { now_ = now; }
  // Total time spent in Sleep, so tests can see how long a caller would have waited.
  std::uint64_t slept() const { return slept_; }

 private:
  std::uint32_t now_;
  std::uint64_t slept_ = 0;
};

}  // namespace velmora
