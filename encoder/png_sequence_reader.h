#pragma once

#include <string>

#include "encoder/video_input.h"

namespace velmora::encoder {

// A printf-style file-name pattern with one number in it: "frames/%04d.png".
class NumberedPattern {
 public:
  // Accepts exactly one %d, %Nd or %0Nd (N up to 9); %% stands for a percent sign.
  static bool Parse(const std::string& pattern, NumberedPattern& out);
  std::string Format(int number) const;  // number >= 0

 private:
  std::string prefix_;
  std::string suffix_;
  int width_ = 0;
  bool zero_pad_ = false;
};

// True when `spec` holds a number conversion, i.e. names a numbered sequence.
bool LooksLikePattern(const std::string& spec);

// Reads a numbered sequence of PNG files (any colour type; alpha is composed onto black,
// 16-bit samples are reduced to 8) until the first number that has no file.
class PngSequenceReader final : public VideoInput {
 public:
  // start_number < 0: the first of 0-4 that exists.
  static Status Open(const std::string& pattern, int start_number,
                     std::unique_ptr<PngSequenceReader>& out);

  int width() const override { return first_.width; }
  int height() const override { return first_.height; }
  FrameRate frame_rate() const override { return {}; }
  Status ReadFrame(RgbImage& frame, bool& end) override;
  std::size_t expected_frames() const override { return expected_frames_; }
  std::string EndNote() const override { return end_note_; }

 private:
  PngSequenceReader() = default;

  NumberedPattern pattern_;
  int next_number_ = 0;
  bool first_pending_ = true;
  std::size_t expected_frames_ = 0;
  RgbImage first_;  // read at open to learn the size; handed out as the first frame
  int frames_read_ = 0;
  std::string end_note_;
};

// Reads one PNG file into RGB; fails cleanly on damaged or oversized files.
Status ReadPngFile(const std::string& path, RgbImage& image);
// Writes an RGB image as a PNG file (for test fixtures and the benchmarks).
Status WritePngFile(const std::string& path, const RgbImage& image);

}  // namespace velmora::encoder
