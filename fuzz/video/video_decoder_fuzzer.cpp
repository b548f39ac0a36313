// Feeds arbitrary bytes to the video decoder as a stream of frames of small random sizes,
// kinds and format versions, on a palette screen or a true-colour one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/video/video_fuzz_input.h"
#include "platform/memory/memory_palette_screen.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace {

using velmora::fuzzing::kMaxFuzzSide;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return position_ >= size_; }
  std::uint8_t Byte() { return empty() ? 0 : data_[position_++]; }
  std::size_t Take(std::size_t wanted, std::vector<std::uint8_t>& out) {
    const std::size_t count = wanted < size_ - position_ ? wanted : size_ - position_;
    out.assign(data_ + position_, data_ + position_ + count);
    position_ += count;
    return count;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Reads every byte of the output, so that the sanitizer sees a picture that is not all
// inside a live plane.
void TouchOutput(const velmora::VideoDecoder& decoder) {
  const std::uint8_t* frame = decoder.output_frame();
  if (frame == nullptr) return;
  const std::size_t size = static_cast<std::size_t>(decoder.frame_width()) *
                           static_cast<std::size_t>(decoder.frame_height());
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += frame[i];
  if (sum == 0xFFFFFFFFu) std::abort();  // keeps the loop
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const int width = input.Byte() % kMaxFuzzSide;
  const int height = input.Byte() % kMaxFuzzSide;
  const std::uint8_t setup = input.Byte();

  velmora::MemoryPaletteScreen screen;
  if ((setup & 0x10) == 0) screen.SetMode(32, false);
  velmora::VideoPalette palette(screen);
  velmora::VideoDecoder decoder;
  decoder.SetPalette(&palette);
  decoder.SetFormatVersion(setup & 3);
  bool planes =
      decoder.SetupVideoStream((setup >> 2) & 3, width, height) == velmora::VideoStatus::kOk;

  std::vector<std::uint8_t> payload;  // its own block, exactly the payload's size
  while (!input.empty()) {
    const std::uint8_t record = input.Byte();
    if ((record & 3) == velmora::fuzzing::kRecordStreamHeader) {
      const int kind = input.Byte() & 3;
      const int w = input.Byte() % kMaxFuzzSide;
      const int h = input.Byte() % kMaxFuzzSide;
      planes = decoder.SetupVideoStream(kind, w, h) == velmora::VideoStatus::kOk;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(input.Byte()) << 8 | input.Byte();
    input.Take(length, payload);
    const auto kind = static_cast<velmora::FrameKind>(record & 3);
    const velmora::FrameResult result = decoder.DecodeVideoFrame(kind, payload);
    if ((result.status == velmora::VideoStatus::kOk) != planes) std::abort();
    TouchOutput(decoder);
  }
  if (decoder.has_b_frames() && decoder.FlushHeldFrame()) TouchOutput(decoder);
  return 0;
}
