#pragma once

#include <span>
#include <vector>

#include "encoder/status.h"

struct SRC_STATE_tag;

namespace velmora::encoder {

// Changes the sample rate of mono sound by `to_rate / from_rate` with a band-limited (sinc)
// converter, a piece at a time: what goes in is appended, converted, to `output`.
class StreamResampler {
 public:
  StreamResampler() = default;
  ~StreamResampler();
  StreamResampler(const StreamResampler&) = delete;
  StreamResampler& operator=(const StreamResampler&) = delete;

  Status Start(double from_rate, double to_rate);
  // `end` marks the last input: the converter then gives out what it still holds.
  Status Process(std::span<const float> input, bool end, std::vector<float>& output);

 private:
  SRC_STATE_tag* state_ = nullptr;
  double ratio_ = 1;
  bool same_rate_ = false;
};

// The whole of a sound at once; the output has round(input length × ratio) samples.
Status ResampleMono(const std::vector<float>& input, double from_rate, double to_rate,
                    std::vector<float>& output);

}  // namespace velmora::encoder
