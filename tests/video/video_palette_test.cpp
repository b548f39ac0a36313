/*
 * Checks how VideoPalette turns colour indices into a bitmap colour table and, on a palette
 * screen, into a logical palette, using an in-memory screen. Prepare comes first: it looks at the
 * screen's mode and picks one of two layouts. On true colour, index i is entry i; with a hardware
 * palette a slot map moves index i to slot i + 10. SetEntry follows the layout of the last Prepare
 * and does nothing before the first.
 */
#include "video/video_palette.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

// Turns a palette entry into the blue-first order of the colour table and drops its flags: {1, 2,
// 3, 4} becomes {3, 2, 1, 0}.
ColourEntry Colour(const PaletteEntry& entry) {
  return {entry.blue, entry.green, entry.red, 0};
}

// The static colours take slots 0 to 9 and 246 to 255. Slots 10 and 245, the two ends of the gap
// between them, start out black.
TEST(MemoryPaletteScreen, HasTheStaticColoursAtBothEnds) {
  MemoryPaletteScreen screen;
  const PaletteEntries system = screen.SystemPalette();
  EXPECT_EQ(screen.BitsPerPixel(), 8);
  EXPECT_TRUE(screen.HasHardwarePalette());
  EXPECT_EQ(system[0], (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(system[7], (PaletteEntry{192, 192, 192, 0}));
  EXPECT_EQ(system[9], (PaletteEntry{166, 202, 240, 0}));
  EXPECT_EQ(system[10], PaletteEntry{});
  EXPECT_EQ(system[245], PaletteEntry{});
  EXPECT_EQ(system[246], (PaletteEntry{255, 251, 240, 0}));
  EXPECT_EQ(system[249], (PaletteEntry{255, 0, 0, 0}));
  EXPECT_EQ(system[255], (PaletteEntry{255, 255, 255, 0}));
}

TEST(VideoPalette, StartsWithEverythingAbsent) {
  MemoryPaletteScreen screen;
  const VideoPalette palette(screen);
  EXPECT_EQ(palette.bitmap_info(), nullptr);
  EXPECT_EQ(palette.palette(), nullptr);
  EXPECT_EQ(palette.slot_map(), nullptr);
}

TEST(VideoPalette, PrepareWritesTheBitmapHeader) {
  MemoryPaletteScreen screen;
  screen.SetMode(16, false);
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(176, 144));
  const BitmapInfo& info = *palette.bitmap_info();
  const BitmapInfoHeader& header = info.header;
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.width, 176);
  // A negative height marks a top-down bitmap, so the first row in memory is the top line of the
  // picture.
  EXPECT_EQ(header.height, -144);
  EXPECT_EQ(header.planes, 1);
  EXPECT_EQ(header.bit_count, 8);
  EXPECT_EQ(header.compression, 0u);
  EXPECT_EQ(header.size_image, 0u);
  EXPECT_EQ(header.colours_used, 0u);
  EXPECT_EQ(header.colours_important, 0u);
  // As the screen code reads it: little-endian fields in their usual places.
  std::uint8_t bytes[sizeof(BitmapInfo)];
  // Copying the raw bytes tests the layout itself: size at 0, width at 4, height at 8, bit count
  // at 14. Padding or a changed field order would show here.
  std::memcpy(bytes, &info, sizeof bytes);
  EXPECT_EQ(bytes[0], 40);
  EXPECT_EQ(bytes[4], 176);
  EXPECT_EQ(bytes[8], 0x70);  // -144 = 0xFFFFFF70
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(bytes[14], 8);
  // A new colour table is black, whatever the screen.
  for (const ColourEntry& colour : info.colours) ASSERT_EQ(colour, ColourEntry{});
  EXPECT_EQ(palette.width(), 176);
  EXPECT_EQ(palette.height(), 144);
}

TEST(VideoPalette, TrueColourScreenWritesEveryIndexIntoTheColourTable) {
  MemoryPaletteScreen screen;
  // An 8-bit screen without a hardware palette counts as true colour too.
  for (const auto& [bits, hardware] : {std::pair{24, false}, {8, false}, {16, true}}) {
    screen.SetMode(bits, hardware);
    VideoPalette palette(screen);
    ASSERT_TRUE(palette.Prepare(8, 8));
    EXPECT_EQ(palette.palette(), nullptr);
    EXPECT_EQ(palette.slot_map(), nullptr);
    palette.SetEntry(255, 1, 2, 3);
    palette.SetEntry(5, 10, 20, 30);
    EXPECT_EQ(palette.bitmap_info()->colours[255], (ColourEntry{3, 2, 1, 0}));
    EXPECT_EQ(palette.bitmap_info()->colours[5], (ColourEntry{30, 20, 10, 0}));
  }
  EXPECT_EQ(screen.palettes_created(), 0);
}

TEST(VideoPalette, PaletteScreenGetsLogicalPaletteAndSlotMap) {
  MemoryPaletteScreen screen;
  // Has to be set before Prepare, which copies the system palette into the new logical palette and
  // the colour table.
  screen.SetSystemEntry(100, {1, 2, 3, 4});  // flags pass through unchanged
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(8, 8));
  ASSERT_NE(palette.palette(), nullptr);
  ASSERT_NE(palette.slot_map(), nullptr);

  const SlotMap& map = *palette.slot_map();
  // Index i maps to i + 10 up to 239, which gives 249. The 0 from index 240 on means no slot.
  EXPECT_EQ(map[0], 10);
  EXPECT_EQ(map[239], 249);
  EXPECT_EQ(map[240], 0);
  EXPECT_EQ(map[255], 0);

  const PaletteEntries system = screen.SystemPalette();
  EXPECT_EQ(palette.palette()->entries(), system);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(palette.bitmap_info()->colours[i], Colour(system[i])) << i;
  }

  // Index 5 lives in slot 15; indices above 239 have no slot.
  palette.SetEntry(5, 10, 20, 30);
  // The writes to 240 and 255 must be dropped. Sent through the map's 0 they would overwrite the
  // system's black in slot 0.
  palette.SetEntry(240, 40, 50, 60);
  palette.SetEntry(255, 0, 0, 0);
  EXPECT_EQ(palette.palette()->entries()[15], (PaletteEntry{10, 20, 30, 0}));
  EXPECT_EQ(palette.bitmap_info()->colours[15], (ColourEntry{30, 20, 10, 0}));
  EXPECT_EQ(palette.bitmap_info()->colours[5], Colour(system[5]));
  EXPECT_EQ(palette.palette()->entries()[0], system[0]);
  EXPECT_EQ(palette.bitmap_info()->colours[240], Colour(system[240]));
  EXPECT_EQ(palette.bitmap_info()->colours[255], Colour(system[255]));
}

// A size change must not lose colours the stream has already set: slot 15 keeps 10, 20, 30, where
// a second look at the screen would bring in 99.
TEST(VideoPalette, LaterPrepareKeepsThePaletteAndOnlyRewritesTheSize) {
  MemoryPaletteScreen screen;
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(8, 8));
  const LogicalPalette* made = palette.palette();
  palette.SetEntry(5, 10, 20, 30);
  screen.SetSystemEntry(15, {99, 99, 99, 0});  // must not be read again

  ASSERT_TRUE(palette.Prepare(320, 240));
  EXPECT_EQ(palette.palette(), made);
  EXPECT_EQ(screen.palettes_created(), 1);
  EXPECT_EQ(palette.palette()->entries()[15], (PaletteEntry{10, 20, 30, 0}));
  EXPECT_EQ(palette.bitmap_info()->colours[15], (ColourEntry{30, 20, 10, 0}));
  EXPECT_EQ(palette.bitmap_info()->header.width, 320);
  EXPECT_EQ(palette.bitmap_info()->header.height, -240);
}

TEST(VideoPalette, ScreenThatLosesItsPaletteDropsPaletteAndSlotMap) {
  MemoryPaletteScreen screen;
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(8, 8));
  // The new mode takes effect at the next Prepare. After that index 5 is written to entry 5 again,
  // no longer to slot 15.
  screen.SetMode(32, false);
  ASSERT_TRUE(palette.Prepare(8, 8));
  EXPECT_EQ(palette.palette(), nullptr);
  EXPECT_EQ(palette.slot_map(), nullptr);
  palette.SetEntry(5, 10, 20, 30);
  EXPECT_EQ(palette.bitmap_info()->colours[5], (ColourEntry{30, 20, 10, 0}));
}

TEST(VideoPalette, PaletteThatCannotBeMadeServesTheScreenAsTrueColour) {
  MemoryPaletteScreen screen;
  screen.set_fail_palette_creation(true);
  VideoPalette palette(screen);
  ASSERT_TRUE(palette.Prepare(8, 8));
  EXPECT_EQ(palette.palette(), nullptr);
  EXPECT_EQ(palette.slot_map(), nullptr);
  // Index 250 has no slot in the palette layout, so the colour arriving in entry 250 proves that
  // the direct layout is in use.
  palette.SetEntry(250, 1, 2, 3);
  EXPECT_EQ(palette.bitmap_info()->colours[250], (ColourEntry{3, 2, 1, 0}));

  // The next Prepare tries again.
  screen.set_fail_palette_creation(false);
  ASSERT_TRUE(palette.Prepare(8, 8));
  EXPECT_NE(palette.palette(), nullptr);
}

TEST(VideoPalette, SetEntryBeforePrepareChangesNothing) {
  MemoryPaletteScreen screen;
  VideoPalette palette(screen);
  // No colour table exists yet, and the call must not create one.
  palette.SetEntry(5, 1, 2, 3);
  EXPECT_EQ(palette.bitmap_info(), nullptr);
}

}  // namespace
}  // namespace velmora
