#pragma once

#include <cstdint>

#include "display/presentation_inputs.h"

namespace velmora {

// The info bar's text and progress for a frame number: " mm:ss / mm:ss" and 0-1000. The text
// is rebuilt at most once per second of media time, and at the first and last frames.
class StatusLine {
 public:
  // `open` and the file's frame count and rate; writes the text, progress and dirty flag of
  // `out` (the flag only when they were rebuilt).
  void Update(bool open, std::uint32_t frame_count, float frame_rate, std::uint32_t frame,
              PresentationInputs& out);
  void Update(const MediaDecoder* decoder, std::uint32_t frame, PresentationInputs& out);

 private:
  std::int32_t last_shown_second_ = 0;
};

}  // namespace velmora
