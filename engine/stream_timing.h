#pragma once

#include <cstdint>

namespace velmora {

// When the frames of one video stream show: the stream's first frame (by number over the whole
// file) shows at `base_us`, and each frame after it one frame interval later, at the stream's
// frame rate (code / 5 frames a second). A stream without a rate counts 10 frames a second, as
// `vlm decode --avi` does.
struct StreamTiming {
  static constexpr std::uint32_t kDefaultRateCode = 50;
  static constexpr std::int64_t kMicrosecondsPerRateUnit = 5'000'000;  // a code is frames per 5 s

  std::uint32_t first_frame = 0;
  std::int64_t base_us = 0;
  std::uint32_t rate_code = kDefaultRateCode;

  // The rate code a stream header's code stands for.
  static std::uint32_t RateCodeOf(std::int32_t code) {
    return code > 0 ? static_cast<std::uint32_t>(code) : kDefaultRateCode;
  }
  // Media time of frame `n` (at or after the first frame).
  std::int64_t TimeOf(std::uint32_t n) const {
    return base_us + static_cast<std::int64_t>(n - first_frame) * kMicrosecondsPerRateUnit /
                         static_cast<std::int64_t>(rate_code);
  }
  // The next stream, starting with frame `n` where this one would have shown it.
  StreamTiming Next(std::uint32_t n, std::int32_t code) const {
    return StreamTiming{n, TimeOf(n), RateCodeOf(code)};
  }
};

}  // namespace velmora
