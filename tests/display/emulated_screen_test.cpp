// The emulated handhelds: the address space answers from its map alone, screens show their
// pixel values as the desktop will, and every model is found where its profile put it.
#include <gtest/gtest.h>

#include <vector>

#include "display/device_table.h"
#include "display/direct_screen.h"
#include "platform/emulated/device_profiles.h"
#include "platform/emulated/emulated_address_space.h"
#include "platform/emulated/emulated_screen.h"

namespace velmora {
namespace {

TEST(EmulatedAddressSpace, AnswersFromItsMapOfRegions) {
  std::vector<std::uint8_t> ram(0x100, 0);
  ram[0x10] = 0x78;
  ram[0x11] = 0x56;
  ram[0x12] = 0x34;
  ram[0x13] = 0x12;
  EmulatedAddressSpace space;
  ASSERT_TRUE(space.Map({0x1000, 0x100, true, ram, 0}));
  ASSERT_TRUE(space.Map({0x2000, 0x100, false, {}, 0xCAFEF00D}));
  ASSERT_TRUE(space.Map({0xAA000000u, 0x100, true, {}, 0}));
  EXPECT_FALSE(space.Map({0x10F0, 0x20, true, {}, 0}));                // overlaps
  EXPECT_FALSE(space.Map({0x7FFFFF00u, 0x200, true, {}, 0}));          // straddles the kernel's
  EXPECT_FALSE(space.Map({0xFFFFFF00u, 0x200, true, {}, 0}));          // past the top
  EXPECT_FALSE(space.Map({0x3000, 0x100, true, {ram.data(), 8}, 0}));  // bytes of the wrong size

  EXPECT_TRUE(space.IsReadable(0x1000, 0x100));
  EXPECT_FALSE(space.IsReadable(0x1000, 0x101));  // one byte past the region
  EXPECT_FALSE(space.IsReadable(0x0FFF, 2));
  EXPECT_TRUE(space.IsWritable(0x10FC, 4));
  EXPECT_TRUE(space.IsReadable(0x2000, 4));
  EXPECT_FALSE(space.IsWritable(0x2000, 4));  // read-only
  EXPECT_FALSE(space.IsReadable(0xFFFFFFFCu, 8));
  EXPECT_EQ(space.ReadWord(0x1010), 0x12345678u);
  EXPECT_EQ(space.ReadWord(0x2080), 0xCAFEF00Du);
  EXPECT_EQ(space.ReadWord(0x5000), 0u);
  EXPECT_EQ(space.WritableBytes(0x1010, 4).data(), ram.data() + 0x10);
  EXPECT_TRUE(space.WritableBytes(0x2000, 4).empty());
  EXPECT_TRUE(space.WritableBytes(0x10FE, 4).empty());

  // The kernel's range answers only in kernel mode.
  EXPECT_FALSE(space.IsReadable(0xAA000000u, 4));
  EXPECT_FALSE(space.SetKernelMode(true));
  EXPECT_TRUE(space.IsWritable(0xAA000000u, 4));
  EXPECT_TRUE(space.SetKernelMode(false));
  EXPECT_FALSE(space.IsWritable(0xAA000000u, 4));
}

TEST(EmulatedScreen, ShowsEachFormatsValuesAsTheirColours) {
  EmulatedScreen grey("", {8, 2, PixelFormat::kGrey4, 4}, 0x1000);
  EXPECT_EQ(grey.ValueOf(0x12A734), 0xAu);  // green's high nibble
  EXPECT_EQ(grey.ShownColour(0xA), 0xAAAAAAu);
  grey.PutValue(1, 0, 0x3);
  grey.PutValue(0, 0, 0xC);
  EXPECT_EQ(grey.Row(0)[0], 0xC3);  // the left pixel in the high nibble

  EmulatedScreen rgb("", {4, 1, PixelFormat::kRgb565, 8}, 0x1000);
  EXPECT_EQ(rgb.ValueOf(0xFFFFFF), 0xFFFFu);
  EXPECT_EQ(rgb.ValueOf(0x080408), 0x0821u);
  EXPECT_EQ(rgb.ShownColour(0xFFFF), 0xFFFFFFu);
  EXPECT_EQ(rgb.ShownColour(0xF800), 0xFF0000u);
  rgb.PutValue(1, 0, 0x0821);
  EXPECT_EQ(rgb.Row(0)[2], 0x21);
  EXPECT_EQ(rgb.Row(0)[3], 0x08);

  EmulatedScreen fixed("", {4, 1, PixelFormat::kFixed8, 4}, 0x1000);
  EXPECT_FALSE(fixed.HasHardwarePalette());
  EXPECT_EQ(fixed.CreatePalette({}), nullptr);
  EXPECT_EQ(fixed.ShownColour(fixed.ValueOf(0xFFFFFF)), 0xFFFFFFu);
  EXPECT_EQ(fixed.ShownColour(fixed.ValueOf(0x000000)), 0x000000u);

  EmulatedScreen palette("", {4, 1, PixelFormat::kPalette8, 4}, 0x1000);
  EXPECT_EQ(palette.ValueOf(0xFFFFFF), 255u);  // the static white
  EXPECT_EQ(palette.ValueOf(0x808080), 248u);  // the static grey
  PaletteEntries entries = palette.SystemPalette();
  entries[20] = {10, 200, 30, 0};
  const auto logical = palette.CreatePalette(entries);
  ASSERT_NE(logical, nullptr);
  const std::uint32_t generation = palette.palette_generation();
  palette.RealisePalette(*logical);
  EXPECT_NE(palette.palette_generation(), generation);
  EXPECT_EQ(palette.ShownColour(20), 0x0AC81Eu);
  EXPECT_EQ(palette.ValueOf(0x0AC81E), 20u);
}

TEST(EmulatedScreen, AScreenWhoseRowsDoNotFitItsStrideHasNoMemory) {
  EmulatedScreen narrow("", {241, 10, PixelFormat::kPalette8, 240}, 0x1000);
  EXPECT_FALSE(narrow.ok());
  EXPECT_FALSE(narrow.address_space().IsReadable(0x1000, 1));
}

// Each model's table entry or probe finds its display memory, except the one whose memory
// lies off the probe's grid; only depths the road writes are available.
TEST(DeviceProfiles, EveryModelIsFoundWhereItsDisplayMemoryIs) {
  ASSERT_FALSE(DeviceProfiles().empty());
  for (const DeviceProfile& profile : DeviceProfiles()) {
    SCOPED_TRACE(std::string(profile.name));
    EXPECT_EQ(profile.name.find(' '), std::string_view::npos);
    EXPECT_EQ(FindDeviceProfile(profile.name), &profile);
    const auto device = MakeEmulatedDevice(profile);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->OemInfo(), profile.oem_info);
    const DeviceTableEntry& entry =
        kDeviceTable[static_cast<std::size_t>(DeviceTableEntryOf(profile.oem_info))];
    const DirectScreenInfo info = IdentifyDevice(*device);
    const bool on_grid = profile.display_address % 0x10000u == 0;
    if (entry.frame_buffer) {
      EXPECT_EQ(*entry.frame_buffer, profile.display_address);
      EXPECT_EQ(entry.line_stride, profile.screen.line_stride);
    }
    if (entry.frame_buffer || on_grid) {
      EXPECT_EQ(info.frame_buffer, profile.display_address);
      EXPECT_EQ(info.line_stride, profile.screen.line_stride);
    } else {
      EXPECT_FALSE(info.frame_buffer.has_value());
    }
    DirectScreen direct;
    direct.SetUp(*device);
    EXPECT_EQ(direct.available(),
              info.frame_buffer.has_value() && profile.screen.format != PixelFormat::kFixed8);
  }
  EXPECT_EQ(FindDeviceProfile("nothing"), nullptr);
}

}  // namespace
}  // namespace velmora
