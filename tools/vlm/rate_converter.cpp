/*
 * Feeds blocks of samples through one libsamplerate state that lives across calls, so the filter
 * runs on over block borders. Convert starts or continues a conversion and Drain ends it; both go
 * through Run, which takes the rates from the members and appends to the caller's vector.
 */
#include "tools/vlm/rate_converter.h"

#include <samplerate.h>

#include <cmath>

namespace velmora::vlm {

RateConverter::~RateConverter() {
  if (state_ != nullptr) src_delete(state_);
}

bool RateConverter::Convert(std::span<const std::int16_t> in, std::int32_t from_hz,
                            std::int32_t to_hz, std::vector<std::int16_t>& out) {
  if (from_hz <= 0 || to_hz <= 0) return false;
  // Drains before the new rates are stored, because Run computes the old conversion's ratio from
  // the members.
  if (running_ && (from_hz != from_hz_ || to_hz != to_hz_) && !Drain(out)) return false;
  if (state_ == nullptr) {
    int error = 0;
    state_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
    if (state_ == nullptr) return false;
  }
  from_hz_ = from_hz;
  to_hz_ = to_hz;
  running_ = true;
  return Run(in, false, out);
}

bool RateConverter::Drain(std::vector<std::int16_t>& out) {
  if (!running_) return true;
  const bool drained = Run({}, true, out);
  // Reset even after a failed drain, so the next conversion starts without old samples.
  src_reset(state_);
  running_ = false;
  return drained;
}

bool RateConverter::Run(std::span<const std::int16_t> in, bool last,
                        std::vector<std::int16_t>& out) {
  const double ratio = static_cast<double>(to_hz_) / static_cast<double>(from_hz_);
  if (src_is_valid_ratio(ratio) == 0) return false;
  in_.resize(in.size());
  src_short_to_float_array(in.data(), in_.data(), static_cast<int>(in.size()));
  // The converter may hold back part of the input; it is fed again until all is taken.
  out_.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 256);
  SRC_DATA data{};
  data.data_in = in_.data();
  data.input_frames = static_cast<long>(in.size());
  data.src_ratio = ratio;
  data.end_of_input = last ? 1 : 0;
  for (;;) {
    data.data_out = out_.data();
    data.output_frames = static_cast<long>(out_.size());
    if (src_process(state_, &data) != 0) return false;
    const std::size_t made = static_cast<std::size_t>(data.output_frames_gen);
    const std::size_t start = out.size();
    out.resize(start + made);
    src_float_to_short_array(out_.data(), out.data() + start, static_cast<int>(made));
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    // While draining, the input is empty from the start, so the loop goes on until a pass makes
    // nothing.
    if (data.input_frames == 0 && (!last || made == 0)) return true;
  }
}

}  // namespace velmora::vlm
