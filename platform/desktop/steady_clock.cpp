/*
 * Counts milliseconds from its own construction on the monotonic clock, and sleeps the calling
 * thread.
 */
#include "platform/desktop/steady_clock.h"

#include <thread>

namespace velmora {

SteadyClock::SteadyClock() : start_(std::chrono::steady_clock::now()) {}

std::uint32_t SteadyClock::Ticks() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Keeps the low 32 bits, so the count starts again from 0 after about 49.7 days.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void SteadyClock::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace velmora
