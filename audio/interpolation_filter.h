#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// The rate-doubling filter: a third-order recursive low-pass in Q14 integer arithmetic. Each
// coded sample is fed to it twice (a zero-order hold); its zeros sit at half and at almost
// exactly a quarter of the output rate. Every product is shifted down on its own before it is
// added, so a constant input settles slightly below itself (10000 gives 9986, -1 gives -10).
class InterpolationFilter {
 public:
  // Feedback and feed-forward coefficients; a[0] = 16384 stands for 1.0.
  static constexpr std::array<std::int32_t, 4> kFeedback = {16384, -23355, 14739, -3074};
  static constexpr std::array<std::int32_t, 4> kFeedForward = {1176, 1170, 1170, 1176};
  // Inputs are limited to this magnitude first, which keeps the output inside 16 bits.
  static constexpr std::int32_t kInputLimit = 25000;

  // Runs one step on `input` (already limited) and returns the new output.
  std::int32_t Step(std::int32_t input) {
    return StepWith(kFeedForward[0] * input, kFeedForward[1] * input);
  }

  // Two steps on the same input, as rate doubling feeds it: its products are formed once.
  void StepTwice(std::int32_t input, std::int32_t& first, std::int32_t& second) {
    const std::int32_t by_outer = kFeedForward[0] * input;  // b0 = b3
    const std::int32_t by_inner = kFeedForward[1] * input;  // b1 = b2
    first = StepWith(by_outer, by_inner);
    second = StepWith(by_outer, by_inner);
  }

  static std::int32_t Limit(std::int32_t sample) {
    return sample < -kInputLimit ? -kInputLimit : (sample > kInputLimit ? kInputLimit : sample);
  }

  void Reset() { *this = InterpolationFilter{}; }

  // All history zero, as after construction or Reset.
  bool at_rest() const {
    return x1_outer_ == 0 && x1_inner_ == 0 && x2_outer_ == 0 && x2_inner_ == 0 && x3_outer_ == 0 &&
           y1_ == 0 && y2_ == 0 && y3_ == 0;
  }

 private:
  // y[n] = (b0 x[n]) >> 14 + sum over i = 3, 2, 1 of (b_i x[n-i] - a_i y[n-i]) >> 14, every
  // term floored on its own. The past inputs are kept as their products with the two distinct
  // feed-forward coefficients, b0 = b3 = 1176 ("outer") and b1 = b2 = 1170 ("inner").
  std::int32_t StepWith(std::int32_t by_outer, std::int32_t by_inner) {
    std::int32_t y = by_outer >> 14;
    y += (x3_outer_ - kFeedback[3] * y3_) >> 14;
    y += (x2_inner_ - kFeedback[2] * y2_) >> 14;
    y += (x1_inner_ - kFeedback[1] * y1_) >> 14;
    x3_outer_ = x2_outer_;
    x2_outer_ = x1_outer_;
    x2_inner_ = x1_inner_;
    x1_outer_ = by_outer;
    x1_inner_ = by_inner;
    y3_ = y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

  std::int32_t x1_outer_ = 0;
  std::int32_t x1_inner_ = 0;
  std::int32_t x2_outer_ = 0;
  std::int32_t x2_inner_ = 0;
  std::int32_t x3_outer_ = 0;
  std::int32_t y1_ = 0;
  std::int32_t y2_ = 0;
  std::int32_t y3_ = 0;
};

}  // namespace velmora
