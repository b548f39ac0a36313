#pragma once

#include <cstdint>

namespace velmora {

// The four playback speeds by their stored index ("SetRate"). Any other index plays at x 1
// without sound.
inline constexpr std::int32_t kRateHalf = 0;
inline constexpr std::int32_t kRateNormal = 1;
inline constexpr std::int32_t kRateDouble = 2;
inline constexpr std::int32_t kRateMax = 3;

// What the time between frames is multiplied by: 2, 1, 0.5, or 0 for no waiting at all.
constexpr float SpeedFactorOfRate(std::int32_t rate) {
  switch (rate) {
    case kRateHalf:
      return 2.0f;
    case kRateDouble:
      return 0.5f;
    case kRateMax:
      return 0.0f;
    default:
      return 1.0f;
  }
}

// Sound plays at normal speed only, and only when not muted.
constexpr bool SoundPlaysAt(std::int32_t rate, bool muted) {
  return rate == kRateNormal && !muted;
}

}  // namespace velmora
