#pragma once

#include <cstddef>
#include <span>

#include "encoder/status.h"

namespace velmora::encoder {

// Mono sound in -1..1, read front to back a piece at a time.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual int sample_rate() const = 0;
  // Reads up to out.size() samples; 0 at the end (or when `status` failed).
  virtual std::size_t Read(std::span<float> out, Status& status) = 0;
};

}  // namespace velmora::encoder
