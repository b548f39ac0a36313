#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <cstdio>
#include "tools/vlm/avi_writer.h"
#include "tools/vlm/sound_output.h"

namespace velmora::vlm {

// --avi: every shown frame and the sound into one AVI file. The AVI keeps the picture size and
// frame rate of its first frame and ends before a change.
class AviOutput final : public SoundSink {
 public:
  AviOutput() = default;
  // A decoding that never got going still leaves a complete (empty) AVI.
  ~AviOutput() override;
  AviOutput(const AviOutput&) = delete;
  AviOutput& operator=(const AviOutput&) = delete;

  // Begins the AVI in a file that can seek, which stays the caller's, with the clip's texts.
  void Attach(std::FILE* file, const AviWriter::InfoTags& tags);
  void Frame(int width, int height, AviFrameRate rate, std::span<const std::uint8_t> rgb);
  void BeginSound(std::int32_t sample_rate) override;
  void TakeSound(std::span<const std::int16_t> samples) override;
  struct Ending {
    std::string problem;        // why the AVI ended early or is not whole; empty when neither
    bool write_failed = false;  // the file is not whole
  };
  // Writes the final sizes and indexes.
  Ending Finish();

 private:
  // Keeps the first thing that ended the AVI early, in words.
  void Note(AviStatus status, std::string what, std::uint32_t frame);

  std::FILE* file_ = nullptr;
  bool write_failed_ = false;
  std::unique_ptr<FileAviSink> sink_;
  std::unique_ptr<AviWriter> writer_;
  bool feeding_ = false;
  std::string problem_;
};

// The AVI frame rate of a stream's frame-rate code: code / 5, or 10 fps when the stream has no
// timing.
AviFrameRate AviRateOf(std::int32_t code);

}  // namespace velmora::vlm
