// Frames to RGB through the palette as the screen shows it.
#include "engine/frame_rgb.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FrameRgbTest, TrueColourScreenTakesTheColourTableByIndex) {
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(4, 2));
  palette.SetEntry(0, 1, 2, 3);
  palette.SetEntry(7, 200, 100, 50);
  palette.SetEntry(255, 9, 8, 7);
  const Bytes indices = {7, 0, 255, 7, 0};
  // Exactly three bytes a pixel: the last pixel must not be written past the end.
  Bytes rgb(indices.size() * 3);
  ConvertToRgb(RgbTableOf(palette), indices, rgb);
  EXPECT_EQ(rgb, (Bytes{200, 100, 50, 1, 2, 3, 9, 8, 7, 200, 100, 50, 1, 2, 3}));
}

TEST(FrameRgbTest, PaletteScreenGoesThroughTheSlotMap) {
  MemoryPaletteScreen screen;
  screen.SetSystemEntry(0, {11, 22, 33, 0});
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(4, 2));
  palette.SetEntry(5, 40, 50, 60);  // slot 15
  const RgbTable table = RgbTableOf(palette);
  EXPECT_EQ(table.rgb[5], (std::array<std::uint8_t, 3>{40, 50, 60}));
  // Indices without a slot of their own are shown with slot 0.
  EXPECT_EQ(table.rgb[240], (std::array<std::uint8_t, 3>{11, 22, 33}));
  Bytes rgb(3);
  ConvertToRgb(table, Bytes{5}, rgb);
  EXPECT_EQ(rgb, (Bytes{40, 50, 60}));
}

TEST(FrameRgbTest, NoColourTableIsBlackAndShortBuffersAreRespected) {
  MemoryPaletteScreen screen;
  VideoPalette palette(screen);  // never prepared
  Bytes rgb(7, 0xEE);            // room for two pixels and a byte
  ConvertToRgb(RgbTableOf(palette), Bytes{1, 2, 3}, rgb);
  EXPECT_EQ(rgb, (Bytes{0, 0, 0, 0, 0, 0, 0xEE}));
  EXPECT_EQ(RgbFrameSize(176, 144), 176u * 144u * 3u);
  EXPECT_EQ(RgbFrameSize(0, 144), 0u);
}

// Pixels go out eight at a time and the rest one by one: every length up to three groups and a
// tail matches the plain pixel-by-pixel conversion and writes nothing past the last pixel.
TEST(FrameRgbTest, EveryLengthMatchesPixelByPixel) {
  RgbTable table;
  for (std::size_t i = 0; i < table.rgb.size(); ++i) {
    table.rgb[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 7)};
  }
  for (std::size_t length = 0; length <= 31; ++length) {
    Bytes indices(length);
    for (std::size_t i = 0; i < length; ++i) indices[i] = static_cast<std::uint8_t>(i * 37 + 5);
    Bytes expected;
    for (const std::uint8_t index : indices) {
      expected.insert(expected.end(), table.rgb[index].begin(), table.rgb[index].end());
    }
    Bytes rgb(length * 3 + 4, 0xEE);
    ConvertToRgb(table, indices, std::span(rgb).first(length * 3));
    expected.resize(rgb.size(), 0xEE);
    EXPECT_EQ(rgb, expected) << length;
  }
}

}  // namespace
}  // namespace velmora
