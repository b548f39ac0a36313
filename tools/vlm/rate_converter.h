#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct SRC_STATE_tag;

namespace velmora::vlm {

// Streaming sample-rate conversion of 16-bit mono sound (libsamplerate, medium-quality sinc),
// for sound that reaches an output file of another rate. Its buffers grow to the largest block
// seen and are then reused.
class RateConverter {
 public:
  RateConverter() = default;
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Converts `in` from `from_hz` to `to_hz` and appends the result to `out`. A call with other
  // rates than the last one first ends the previous conversion (its tail is appended too).
  // False when the converter cannot be had or fails.
  bool Convert(std::span<const std::int16_t> in, std::int32_t from_hz, std::int32_t to_hz,
               std::vector<std::int16_t>& out);
  // Ends the current conversion: the samples it still holds are appended to `out`.
  bool Drain(std::vector<std::int16_t>& out);

 private:
  bool Run(std::span<const std::int16_t> in, bool last, std::vector<std::int16_t>& out);

  SRC_STATE_tag* state_ = nullptr;
  std::int32_t from_hz_ = 0;
  std::int32_t to_hz_ = 0;
  bool running_ = false;  // holds samples of an unfinished conversion
  std::vector<float> in_;
  std::vector<float> out_;
};

}  // namespace velmora::vlm
