/*
 * Runs a libsamplerate converter over sound that arrives in pieces, or over a whole sound at once.
 * Start must succeed before Process: it settles the ratio and makes the converter, whose state
 * carries over from piece to piece. With equal rates there is no converter and samples are copied
 * through.
 */
#include "encoder/resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace velmora::encoder {

StreamResampler::~StreamResampler() {
  if (state_ != nullptr) src_delete(state_);
}

Status StreamResampler::Start(double from_rate, double to_rate) {
  if (from_rate <= 0 || to_rate <= 0) return Status::Error("bad sample rate");
  // Lets Start be called again for a new sound. src_delete returns null, so if a step below fails,
  // Process finds no converter and reports an error.
  if (state_ != nullptr) state_ = src_delete(state_);
  ratio_ = to_rate / from_rate;
  same_rate_ = from_rate == to_rate;
  if (same_rate_) return Status::Ok();
  if (src_is_valid_ratio(ratio_) == 0) return Status::Error("sample-rate change too large");
  int error = 0;
  state_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
  if (state_ == nullptr) return Status::Error("out of memory");
  return Status::Ok();
}

Status StreamResampler::Process(std::span<const float> input, bool end,
                                std::vector<float>& output) {
  if (same_rate_) {
    output.insert(output.end(), input.begin(), input.end());
    return Status::Ok();
  }
  if (state_ == nullptr) return Status::Error("resampler not started");
  // Room for what this input gives out, and what the converter held back at the end.
  const std::size_t room = static_cast<std::size_t>(
      std::ceil(static_cast<double>(input.size()) * ratio_) + 64 + 4096 * std::max(1.0, ratio_));
  SRC_DATA data{};
  data.data_in = input.data();
  data.input_frames = static_cast<long>(input.size());
  data.src_ratio = ratio_;
  data.end_of_input = end ? 1 : 0;
  for (;;) {
    const std::size_t at = output.size();
    output.resize(at + room);
    // Taken anew each round, since the resize may have moved the buffer.
    data.data_out = output.data() + at;
    data.output_frames = static_cast<long>(room);
    const int error = src_process(state_, &data);
    output.resize(at + static_cast<std::size_t>(data.output_frames_gen));
    if (error != 0) return Status::Error(std::string("resampling failed: ") + src_strerror(error));
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    // Without `end`, using up the input is enough; with it, rounds go on until one gives nothing,
    // which drains the converter.
    if (data.input_frames == 0 && (!end || data.output_frames_gen == 0)) return Status::Ok();
    // A round that neither takes nor gives samples would repeat for ever.
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) return Status::Ok();
  }
}

Status ResampleMono(const std::vector<float>& input, double from_rate, double to_rate,
                    std::vector<float>& output) {
  StreamResampler resampler;
  Status status = resampler.Start(from_rate, to_rate);
  if (!status.ok()) return status;
  output.clear();
  status = resampler.Process(input, true, output);
  if (!status.ok()) return status;
  const auto frames_out = static_cast<std::size_t>(
      std::lround(static_cast<double>(input.size()) * (to_rate / from_rate)));
  // Cuts the result or pads it with silence to the exact length: 1000 samples from 44100 to 48000
  // make 1088.
  output.resize(frames_out, 0.0f);
  return Status::Ok();
}

}  // namespace velmora::encoder
