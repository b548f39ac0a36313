#pragma once

#include <vector>

#include "encoder/status.h"

namespace velmora::encoder {

// Changes the sample rate of mono sound by `to_rate / from_rate` with a band-limited
// (sinc) converter; the output has round(input length × ratio) samples.
Status ResampleMono(const std::vector<float>& input, double from_rate, double to_rate,
                    std::vector<float>& output);

}  // namespace velmora::encoder
