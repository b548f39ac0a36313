#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "encoder/rgb_image.h"
#include "encoder/status.h"

namespace velmora::encoder {

// Frames per second as a fraction; den 0 when the input does not say.
struct FrameRate {
  int num = 0;
  int den = 0;
  bool known() const { return num > 0 && den > 0; }
  double value() const { return known() ? static_cast<double>(num) / den : 0.0; }
};

// A source of RGB pictures, all of one size, read front to back.
class VideoInput {
 public:
  virtual ~VideoInput() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual FrameRate frame_rate() const = 0;
  // Reads the next picture into `frame`. At the clean end of the input: Ok with end = true.
  virtual Status ReadFrame(RgbImage& frame, bool& end) = 0;
  // How many pictures the input seems to hold, for a progress bar; 0 when it cannot tell
  // (a stream on standard input).
  virtual std::size_t expected_frames() const { return 0; }
  // After the end: why the input ended before what it seemed to hold, else empty.
  virtual std::string EndNote() const { return {}; }
};

// Opens INPUT as the encoder's command line names it: "-" or a path ending in .y4m is a
// Y4M stream; a path with a printf-style number (frames/%04d.png) is a PNG sequence.
Status OpenVideoInput(const std::string& spec, int start_number, std::unique_ptr<VideoInput>& out);

}  // namespace velmora::encoder
