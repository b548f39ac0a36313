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
    x_[0] = input;
    std::int32_t y = (kFeedForward[0] * x_[0]) >> 14;
    y += (kFeedForward[3] * x_[3] - kFeedback[3] * y_[3]) >> 14;
    x_[3] = x_[2];
    y_[3] = y_[2];
    y += (kFeedForward[2] * x_[2] - kFeedback[2] * y_[2]) >> 14;
    x_[2] = x_[1];
    y_[2] = y_[1];
    y += (kFeedForward[1] * x_[1] - kFeedback[1] * y_[1]) >> 14;
    y_[0] = y;
    x_[1] = x_[0];
    y_[1] = y_[0];
    return y;
  }

  static std::int32_t Limit(std::int32_t sample) {
    return sample < -kInputLimit ? -kInputLimit : (sample > kInputLimit ? kInputLimit : sample);
  }

  void Reset() {
    x_ = {};
    y_ = {};
  }

  // x[n], x[n-1], x[n-2], x[n-3] and y[n] ... y[n-3], for tests and diagnostics.
  const std::array<std::int32_t, 4>& inputs() const { return x_; }
  const std::array<std::int32_t, 4>& outputs() const { return y_; }

 private:
  std::array<std::int32_t, 4> x_{};
  std::array<std::int32_t, 4> y_{};
};

}  // namespace velmora
