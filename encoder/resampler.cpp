#include "encoder/resampler.h"

#include <samplerate.h>

#include <cmath>
#include <string>

namespace velmora::encoder {

Status ResampleMono(const std::vector<float>& input, double from_rate, double to_rate,
                    std::vector<float>& output) {
  if (from_rate <= 0 || to_rate <= 0) return Status::Error("bad sample rate");
  if (from_rate == to_rate) {
    output = input;
    return Status::Ok();
  }
  const double ratio = to_rate / from_rate;
  if (src_is_valid_ratio(ratio) == 0) return Status::Error("sample-rate change too large");
  const long frames_in = static_cast<long>(input.size());
  const long frames_out = std::lround(static_cast<double>(frames_in) * ratio);
  output.assign(static_cast<std::size_t>(frames_out), 0.0f);
  if (frames_in == 0 || frames_out == 0) return Status::Ok();
  SRC_DATA data{};
  data.data_in = input.data();
  data.input_frames = frames_in;
  data.data_out = output.data();
  data.output_frames = frames_out;
  data.src_ratio = ratio;
  const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
  if (error != 0) return Status::Error(std::string("resampling failed: ") + src_strerror(error));
  output.resize(static_cast<std::size_t>(data.output_frames_gen));
  output.resize(static_cast<std::size_t>(frames_out), 0.0f);
  return Status::Ok();
}

}  // namespace velmora::encoder
