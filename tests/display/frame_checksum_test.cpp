// The player's frame checksums: each frame drawn by the renderer into a memory context of
// exactly the frame size (no zoom, no info bar) and read back as RGB24 must give the CRC-32
// that `vlm decode --framecrc` gives, which is taken over the frame converted through the
// palette.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "engine/frame_rgb.h"
#include "tests/display/display_rig.h"

namespace velmora {
namespace {

using testing::DisplayRig;

std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Decodes the whole open file; returns how many frames were compared.
int CompareEveryFrame(DisplayRig& rig) {
  MemoryDrawingContext dc(1, 1);
  VideoRenderer renderer;
  PresentationInputs inputs = rig.Inputs(false, false, PlaybackState::kPlaying);
  std::vector<std::uint8_t> drawn;
  std::vector<std::uint8_t> converted;
  int frames = 0;
  rig.decoder.source()->Rewind();
  DecodeError error = DecodeError::kNone;
  for (;;) {
    const DecodeResult result = rig.decoder.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) break;
    if (result != DecodeResult::kFrameReady || rig.decoder.output_frame() == nullptr) continue;
    const int width = rig.decoder.frame_width();
    const int height = rig.decoder.frame_height();
    if (dc.ClientRect().width() != width || dc.ClientRect().height() != height) {
      EXPECT_TRUE(dc.SetClientSize(width, height));
    }
    renderer.PresentFrame(dc, inputs, false);
    drawn.resize(MemoryDrawingContext::Rgb24Size(dc.ClientRect()));
    EXPECT_TRUE(dc.ReadRgb24(dc.ClientRect(), drawn));

    converted.resize(RgbFrameSize(width, height));
    ConvertToRgb(RgbTableOf(*rig.decoder.palette()),
                 {rig.decoder.output_frame(), converted.size() / 3}, converted);
    EXPECT_EQ(Crc(drawn), Crc(converted)) << "frame " << frames + 1;
    ++frames;
  }
  return frames;
}

TEST(FrameChecksum, DrawnFramesGiveTheChecksumsOfTheDecoder) {
  DisplayRig rig;
  std::vector<testing::Picture> pictures;
  for (int i = 0; i < 4; ++i) {
    testing::Picture picture = testing::PatternPicture(30, 22);
    for (std::uint8_t& pixel : picture.pixels)
      pixel = static_cast<std::uint8_t>((pixel + i * 9) % 240);
    pictures.push_back(picture);
  }
  ASSERT_EQ(rig.Open(testing::ClipOf(pictures, testing::PatternColours())), OpenOutcome::kOpened);
  EXPECT_EQ(CompareEveryFrame(rig), 4);
}

// The demo clip has B frames, palette changes and sound.
TEST(FrameChecksum, DemoClipFramesGiveTheChecksumsOfTheDecoder) {
  DisplayRig rig;
  ASSERT_EQ(OpenMediaFile(rig.decoder, VELMORA_DEMO_CLIP_PATH, {}), OpenOutcome::kOpened);
  EXPECT_GT(CompareEveryFrame(rig), 10);
}

TEST(FrameChecksum, ReadRgb24RefusesAreasOutsideTheClientAndShortBuffers) {
  MemoryDrawingContext dc(4, 2, 0x010203);
  std::vector<std::uint8_t> rgb(MemoryDrawingContext::Rgb24Size({1, 0, 3, 2}), 0);
  ASSERT_EQ(rgb.size(), 12u);
  EXPECT_TRUE(dc.ReadRgb24({1, 0, 3, 2}, rgb));
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_FALSE(dc.ReadRgb24({3, 0, 5, 2}, rgb));
  EXPECT_FALSE(dc.ReadRgb24({-1, 0, 1, 1}, rgb));
  std::vector<std::uint8_t> short_buffer(11);
  EXPECT_FALSE(dc.ReadRgb24({1, 0, 3, 2}, short_buffer));
}

}  // namespace
}  // namespace velmora
