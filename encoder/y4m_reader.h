#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/file_handle.h"
#include "encoder/video_input.h"
#include "encoder/yuv_to_rgb.h"

namespace velmora::encoder {

// Reads a YUV4MPEG2 stream (what `ffmpeg -f yuv4mpegpipe` writes) with 8-bit 4:2:0, 4:4:4
// or grey pictures and turns each frame into RGB (BT.601, limited range unless the stream
// says XCOLORRANGE=FULL).
class Y4mReader final : public VideoInput {
 public:
  enum class Chroma { k420, k444, kMono };

  // Reads the stream header from `file` (borrowed when it is stdin, owned otherwise).
  // `name` is used in messages.
  static Status Open(FileHandle file, std::string name, std::unique_ptr<Y4mReader>& out);
  static Status OpenPath(const std::string& path, std::unique_ptr<Y4mReader>& out);

  int width() const override { return width_; }
  int height() const override { return height_; }
  FrameRate frame_rate() const override { return rate_; }
  Status ReadFrame(RgbImage& frame, bool& end) override;
  std::size_t expected_frames() const override { return expected_frames_; }

  Chroma chroma() const { return chroma_; }
  bool full_range() const { return full_range_; }

 private:
  Y4mReader(FileHandle file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}
  Status ParseHeader();
  Status Fail(const std::string& what) const;

  FileHandle file_;
  std::string name_;
  int width_ = 0;
  int height_ = 0;
  FrameRate rate_;
  Chroma chroma_ = Chroma::k420;
  bool full_range_ = false;
  int frames_read_ = 0;
  std::size_t expected_frames_ = 0;
  std::vector<std::uint8_t> planes_;       // Y, then U and V, of one frame
  std::vector<std::uint8_t> last_planes_;  // of the frame before, which `shown_` shows
  std::vector<std::uint8_t> shown_;        // RGB of the last frame read
  YuvRowConverter converter_{false};
};

}  // namespace velmora::encoder
