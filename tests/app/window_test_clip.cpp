/*
 * Builds a whole clip in memory through the stream writer: file header, metadata, video header,
 * then the frames, the first a key frame and the rest predicted.
 */
#include "tests/app/window_test_clip.h"

#include <string>

#include "tests/engine/stream_builder.h"

namespace velmora::testing {

std::vector<std::uint8_t> WindowTestClip(int frames, std::string_view title) {
  MetadataTexts texts;
  if (!title.empty()) texts.slots[kSlotTitle] = std::string(title);
  StreamBuilder s;
  s.FileHeader();
  s.Chunk(ChunkMetadata, BuildMetadata(static_cast<std::uint16_t>(frames), texts),
          title.empty() ? kMetadataStatistics : kMetadataWithTexts);
  s.VideoHeader(1, 50, 176, 144);
  for (int i = 1; i <= frames; ++i) {
    SolidFrame frame;
    frame.kind = i == 1 ? FrameKind::kKey : FrameKind::kP;
    frame.width = 176;
    frame.height = 144;
    frame.fill = static_cast<std::uint8_t>(i);
    // The level is cut to a byte, so it rises up to frame 25 (250) and wraps at frame 26 (260
    // becomes 4).
    const auto level = static_cast<std::uint8_t>(10 * i);
    frame.colours = {{static_cast<std::uint8_t>(i), level, level, level}};
    s.Frame(frame);
  }
  return s.Take();
}

}  // namespace velmora::testing
