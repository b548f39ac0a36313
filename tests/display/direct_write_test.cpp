// The direct road into an emulated screen's display memory: the values it writes at 16, 8 and
// 4 bits, where it starts and stops, the kernel mode around it, and the same pixels as the
// bitmap road.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/emulated/screen_memory_drawing_context.h"
#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "tests/display/display_rig.h"

namespace velmora {
namespace {

using testing::EmulatedRig;
using testing::PatternColours;
using testing::PatternPicture;

constexpr Rgb kSentinel = 0x5A5A5A;

// A renderer whose direct road writes into the rig's screen, as the view sets it up.
struct DirectRig {
  DirectRig(PixelFormat format, int width, int height, std::int32_t stride = 0,
            std::uint32_t address = 0x0A000000u)
      : rig(format, width, height, stride, address) {
    DirectScreenInfo identified;
    identified.frame_buffer = address;
    identified.line_stride = rig.screen.geometry().line_stride;
    identified.bits_per_pixel = rig.screen.BitsPerPixel();
    renderer.SetUpDirectScreen(rig.screen, identified);
  }
  void Present(const Rect& client_on_screen, PresentationInputs inputs) {
    ScreenMemoryDrawingContext dc(rig.screen, resources, client_on_screen);
    renderer.PresentFrame(dc, inputs, false);
  }
  // The byte at `offset` of screen row y.
  std::uint8_t Byte(int y, int offset) { return rig.screen.Row(y)[offset]; }

  EmulatedRig rig;
  VideoRenderer renderer;
  ScreenMemoryResources resources;
};

testing::Picture Columns(int width, int height, std::vector<std::uint8_t> indices) {
  testing::Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = indices[static_cast<std::size_t>(x) % indices.size()];
  }
  return picture;
}

TEST(WriteFrameDirect, Rgb565WordsOfTheColourTable) {
  DirectRig d(PixelFormat::kRgb565, 16, 16);
  ASSERT_TRUE(d.renderer.DirectScreenAvailable());
  ASSERT_EQ(
      d.rig.Open(testing::ClipOf({Columns(16, 16, {1, 2})}, {{1, 255, 255, 255}, {2, 8, 4, 8}})),
      OpenOutcome::kOpened);
  d.Present({0, 0, 16, 16}, d.rig.Inputs(false, false, PlaybackState::kPlaying));
  // Little-endian words: 0xFFFF, then 0x0821.
  EXPECT_EQ(d.Byte(5, 0), 0xFF);
  EXPECT_EQ(d.Byte(5, 1), 0xFF);
  EXPECT_EQ(d.Byte(5, 2), 0x21);
  EXPECT_EQ(d.Byte(5, 3), 0x08);
}

TEST(WriteFrameDirect, GreyBytesFromTheGreenComponent) {
  {
    DirectRig d(PixelFormat::kGrey4, 16, 16);
    ASSERT_EQ(
        d.rig.Open(testing::ClipOf({Columns(16, 16, {1, 2})}, {{1, 0, 0xF3, 0}, {2, 0, 0x2C, 0}})),
        OpenOutcome::kOpened);
    d.Present({0, 0, 16, 16}, d.rig.Inputs(false, false, PlaybackState::kPlaying));
    EXPECT_EQ(d.Byte(0, 0), 0xF2);
    EXPECT_EQ(d.Byte(15, 7), 0xF2);
  }
  {
    // With zoom one pixel of green 0xA7 is the byte 0xAA on two rows.
    DirectRig d(PixelFormat::kGrey4, 32, 32);
    ASSERT_EQ(d.rig.Open(testing::ClipOf({Columns(16, 16, {3})}, {{3, 0, 0xA7, 0}})),
              OpenOutcome::kOpened);
    d.Present({0, 0, 32, 32}, d.rig.Inputs(false, true, PlaybackState::kPlaying));
    for (int y : {0, 1, 30, 31}) EXPECT_EQ(d.Byte(y, 15), 0xAA) << y;
  }
}

// A destination at an odd x starts at the byte of that pixel, one pixel to the left.
TEST(WriteFrameDirect, OddXOnAGreyScreenStartsOnePixelLeft) {
  DirectRig d(PixelFormat::kGrey4, 40, 20);
  ASSERT_EQ(
      d.rig.Open(testing::ClipOf({Columns(16, 16, {1, 2})}, {{1, 0, 0x30, 0}, {2, 0, 0x90, 0}})),
      OpenOutcome::kOpened);
  d.rig.screen.FillScreenArea({0, 0, 40, 20}, kSentinel);
  d.Present({3, 2, 19, 18}, d.rig.Inputs(false, false, PlaybackState::kPlaying));
  EXPECT_EQ(d.Byte(2, 1), 0x39);                    // pixels 2 and 3: source columns 0 and 1
  EXPECT_EQ(d.Byte(2, 8), 0x39);                    // pixels 16 and 17: source columns 14 and 15
  EXPECT_EQ(d.rig.screen.PixelValue(18, 2), 0x5u);  // left as it was
  EXPECT_EQ(d.rig.screen.PixelValue(2, 1), 0x5u);
}

// With the info bar on, the frame is placed above it and the bar's rows are never written.
TEST(WriteFrameDirect, TheInfoBarRowsAreNeverWritten) {
  for (bool zoom : {false, true}) {
    DirectRig d(PixelFormat::kRgb565, 32, 56);
    ASSERT_EQ(d.rig.Open(testing::ClipOf({PatternPicture(32, 48)}, PatternColours())),
              OpenOutcome::kOpened);
    d.rig.screen.FillScreenArea({0, 0, 32, 56}, kSentinel);
    const std::uint32_t sentinel = d.rig.screen.ValueOf(kSentinel);
    d.Present({0, 0, 32, 56}, d.rig.Inputs(true, zoom, PlaybackState::kPlaying));
    for (int y = 32; y < 56; ++y) {
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(d.rig.screen.PixelValue(x, y), sentinel) << x << "," << y;
    }
    EXPECT_NE(d.rig.screen.PixelValue(0, 31), sentinel);
  }
}

struct OffScreenCase {
  const char* name;
  PixelFormat format;
  bool zoom;
  Rect client;
};

class OffScreenTest : public ::testing::TestWithParam<OffScreenCase> {};

// A window reaching past every edge of the screen: what lies on the screen is drawn, the
// memory around the display memory (the rows' padding and what follows the last row) is not
// touched.
TEST_P(OffScreenTest, OnlyTheScreenIsWritten) {
  const OffScreenCase& c = GetParam();
  constexpr int kWidth = 32;
  constexpr int kHeight = 24;
  const std::int32_t stride = RowBytesOf(c.format, kWidth) + 16;
  DirectRig d(c.format, kWidth, kHeight, stride);
  std::vector<std::uint8_t> after(4096, 0xA5);
  ASSERT_TRUE(d.rig.screen.memory_map().Map(
      {0x0A000000u + static_cast<std::uint32_t>(stride * kHeight), 4096, true, after, 0}));
  for (int y = 0; y < kHeight; ++y) {
    std::memset(d.rig.screen.Row(y) + RowBytesOf(c.format, kWidth), 0xA5, 16);
  }
  const int factor = c.zoom ? 2 : 1;
  const int width = c.client.width() / factor;
  const int height = c.client.height() / factor;
  ASSERT_EQ(d.rig.Open(testing::ClipOf({PatternPicture(width, height)}, PatternColours())),
            OpenOutcome::kOpened);
  d.Present(c.client, d.rig.Inputs(false, c.zoom, PlaybackState::kPlaying));

  for (const std::uint8_t byte : after) ASSERT_EQ(byte, 0xA5);
  for (int y = 0; y < kHeight; ++y) {
    for (int i = 0; i < 16; ++i) ASSERT_EQ(d.Byte(y, RowBytesOf(c.format, kWidth) + i), 0xA5);
  }
  // Every screen pixel shows the frame pixel under it (on a 4-bit screen, a window at an odd
  // x shows everything one pixel further left).
  const int shift = c.format == PixelFormat::kGrey4 ? (c.client.left & 1) : 0;
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int from_x = (x + shift - c.client.left) / factor;
      const int from_y = (y - c.client.top) / factor;
      const std::uint8_t index = d.rig.decoder.output_frame()[from_y * width + from_x];
      const ColourEntry& entry = d.rig.decoder.palette()->bitmap_info()->colours[index];
      const Rgb colour = d.rig.screen.ShownColour(
          d.rig.screen.ValueOf((Rgb{entry.red} << 16) | (Rgb{entry.green} << 8) | entry.blue));
      if (d.rig.screen.ShownPixel(x, y) != colour && wrong++ == 0) {
        ADD_FAILURE() << "pixel " << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    WriteFrameDirect, OffScreenTest,
    ::testing::Values(OffScreenCase{"rgb565", PixelFormat::kRgb565, false, {-8, -6, 40, 30}},
                      OffScreenCase{"rgb565_zoom", PixelFormat::kRgb565, true, {-7, -5, 41, 31}},
                      OffScreenCase{"grey", PixelFormat::kGrey4, false, {-8, -6, 40, 30}},
                      OffScreenCase{"grey_odd", PixelFormat::kGrey4, false, {-3, -6, 43, 30}},
                      OffScreenCase{"grey_zoom", PixelFormat::kGrey4, true, {-4, -6, 44, 30}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The system's range opens only in kernel mode: the road raises it for each write and gives
// back what it found.
TEST(WriteFrameDirect, KernelModeIsRaisedForTheWriteAndGivenBack) {
  DirectRig d(PixelFormat::kRgb565, 16, 16, 0, 0xAA000000u);
  ASSERT_TRUE(d.renderer.DirectScreenAvailable());
  ASSERT_EQ(d.rig.Open(testing::ClipOf({Columns(16, 16, {1})}, {{1, 255, 255, 255}})),
            OpenOutcome::kOpened);
  EmulatedAddressSpace& space = d.rig.screen.memory_map();
  EXPECT_TRUE(space.WritableBytes(0xAA000000u, 4).empty());  // not from user mode
  d.Present({0, 0, 16, 16}, d.rig.Inputs(false, false, PlaybackState::kPlaying));
  EXPECT_EQ(d.rig.screen.PixelValue(3, 3), 0xFFFFu);
  EXPECT_FALSE(space.kernel_mode());
  EXPECT_EQ(space.kernel_mode_raises(), 1);
  EXPECT_FALSE(d.renderer.direct_screen().info()->saved_kernel_mode);

  space.SetKernelMode(true);
  d.Present({0, 0, 16, 16}, d.rig.Inputs(false, false, PlaybackState::kPlaying));
  EXPECT_TRUE(space.kernel_mode());
  EXPECT_TRUE(d.renderer.direct_screen().info()->saved_kernel_mode);
}

struct BothRoadsCase {
  const char* name;
  PixelFormat format;
  bool zoom;
  bool show_info;
  int frame_width;
  int frame_height;
};

class BothRoadsTest : public ::testing::TestWithParam<BothRoadsCase> {};

// Paused frames take the bitmap road, playing ones the direct road: the screen shows the same.
TEST_P(BothRoadsTest, DrawTheSamePixels) {
  const BothRoadsCase& c = GetParam();
  DirectRig d(c.format, 200, 160);
  ASSERT_EQ(d.rig.Open(
                testing::ClipOf({PatternPicture(c.frame_width, c.frame_height)}, PatternColours())),
            OpenOutcome::kOpened);
  const Rect client{8, 6, 168, 126};
  const auto shot = [&](PlaybackState state) {
    for (int y = 0; y < 160; ++y) {
      for (int x = 0; x < 200; ++x) d.rig.screen.PutValue(x, y, 1);
    }
    d.Present(client, d.rig.Inputs(c.show_info, c.zoom, state));
    std::vector<Rgb> pixels;
    for (int y = 0; y < 160; ++y) {
      for (int x = 0; x < 200; ++x) pixels.push_back(d.rig.screen.ShownPixel(x, y));
    }
    return pixels;
  };
  const std::vector<Rgb> bitmap = shot(PlaybackState::kPaused);
  const int raises = d.rig.screen.memory_map().kernel_mode_raises();
  const std::vector<Rgb> direct = shot(PlaybackState::kPlaying);
  EXPECT_EQ(d.rig.screen.memory_map().kernel_mode_raises(), raises + 1);  // the direct road
  int different = 0;
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    if (bitmap[i] != direct[i] && different++ == 0) {
      ADD_FAILURE() << "pixel " << i % 200 << ", " << i / 200 << ": " << std::hex << bitmap[i]
                    << " by the bitmap, " << direct[i] << " directly";
    }
  }
  EXPECT_EQ(different, 0);
  EXPECT_NE(direct[static_cast<std::size_t>(60 * 200 + 88)], d.rig.screen.ShownColour(1));
}

INSTANTIATE_TEST_SUITE_P(
    WriteFrameDirect, BothRoadsTest,
    ::testing::Values(BothRoadsCase{"rgb565", PixelFormat::kRgb565, false, false, 64, 48},
                      BothRoadsCase{"rgb565_zoom_bar", PixelFormat::kRgb565, true, true, 64, 48},
                      BothRoadsCase{"rgb565_cut", PixelFormat::kRgb565, false, true, 201, 151},
                      BothRoadsCase{"rgb565_zoom_cut", PixelFormat::kRgb565, true, false, 90, 70},
                      BothRoadsCase{"palette", PixelFormat::kPalette8, false, true, 64, 48},
                      BothRoadsCase{"palette_zoom", PixelFormat::kPalette8, true, false, 64, 48},
                      BothRoadsCase{"palette_cut", PixelFormat::kPalette8, false, false, 177, 133},
                      BothRoadsCase{"grey", PixelFormat::kGrey4, false, false, 64, 48},
                      BothRoadsCase{"grey_zoom_bar", PixelFormat::kGrey4, true, true, 64, 48},
                      BothRoadsCase{"grey_cut", PixelFormat::kGrey4, false, false, 200, 150}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A file palette on an 8-bit screen that has no logical palette cannot be written as slots:
// the frame takes the bitmap road instead of staying blank.
TEST(WriteFrameDirect, AnEightBitFrameWithoutItsPaletteTakesTheBitmapRoad) {
  testing::DisplayRig rig;  // a true-colour screen: the file's palette has no logical palette
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(16, 16)}, PatternColours())),
            OpenOutcome::kOpened);
  EmulatedScreen screen("", {16, 16, PixelFormat::kPalette8, 16}, 0x0A000000u);
  VideoRenderer renderer;
  DirectScreenInfo identified;
  identified.frame_buffer = 0x0A000000u;
  identified.line_stride = 16;
  identified.bits_per_pixel = 8;
  renderer.SetUpDirectScreen(screen, identified);
  ASSERT_TRUE(renderer.DirectScreenAvailable());
  MemoryDrawingContext dc(16, 16);
  PresentationInputs inputs = rig.Inputs(false, false, PlaybackState::kPlaying);
  inputs.direct_screen = true;
  renderer.PresentFrame(dc, inputs, false);
  EXPECT_EQ(dc.blits(), 1);
  EXPECT_EQ(screen.memory_map().kernel_mode_raises(), 0);
}

}  // namespace
}  // namespace velmora
