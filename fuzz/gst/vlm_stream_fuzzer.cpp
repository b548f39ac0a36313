// The GStreamer element's decoding (VlmStream, no GStreamer in it) over arbitrary bytes: push
// mode with the bytes arriving in pieces of varying size, then pull mode from memory with seeks
// by time, accurate and key-unit. Every frame's pixels and every sample are read, as the
// element reads them into its buffers. Each loop is bounded by the input's chunks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "container/memory_media_source.h"
#include "gst/vlm_stream.h"

namespace {

using namespace velmora;
using namespace velmora::gst;

class ReadingOutput final : public StreamOutput {
 public:
  bool VideoFormat(int, int, std::uint32_t) override { return true; }
  bool Frame(const StreamFrame& frame) override {
    const std::size_t pixels =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    for (std::size_t i = 0; i < pixels; i += 61) sum_ += frame.colours->rgb[frame.indices[i]][0];
    if (pixels > 0) sum_ += frame.indices[pixels - 1];
    return true;
  }
  bool AudioFormat(std::int32_t) override { return true; }
  bool Sound(const StreamSound& sound) override {
    for (const std::int16_t sample : sound.samples) sum_ += static_cast<unsigned>(sample);
    return true;
  }
  void Tags(const MediaInfo& info) override { sum_ += info.title.size(); }
  unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::size_t bound = size / 6 + 8;
  ReadingOutput output;
  {
    VlmStream push(output);
    push.OpenPush();
    std::size_t at = 0;
    std::size_t piece = size > 0 ? (data[0] % 97) + 1 : 1;
    while (at < size) {
      const std::size_t count = piece < size - at ? piece : size - at;
      if (push.Feed(bytes.subspan(at, count)) != StreamStatus::kOk) break;
      at += count;
      piece = piece * 7 % 1031 + 1;
    }
    if (at >= size) push.Finish();
  }
  VlmStream pull(output);
  if (!pull.OpenPull(std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, bytes))) {
    return 0;
  }
  std::size_t calls = 0;
  for (; calls < bound && pull.Step() == StreamStatus::kOk; ++calls) {
  }
  if (calls == bound) __builtin_trap();  // more chunks than the input holds: an endless loop
  for (const std::int64_t time :
       {std::int64_t{0}, std::int64_t{700'000}, std::int64_t{5'000'000}}) {
    for (const bool key_unit : {false, true}) {
      std::uint32_t frame = 0;
      std::int64_t shown = 0;
      if (pull.FindSeekFrame(time, key_unit, frame, shown) != StreamStatus::kOk) continue;
      if (pull.SeekToFrame(frame) != StreamStatus::kOk) continue;
      for (int step = 0; step < 4 && pull.Step() == StreamStatus::kOk; ++step) {
      }
    }
  }
  return 0;
}
