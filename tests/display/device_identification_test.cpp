// Finding the frame buffer: the device table's prefixes, the probe over an emulated address
// space (what it accepts and rejects, the order of its candidates) and the view's decision on
// whether direct writing is available.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "display/device_table.h"
#include "display/direct_screen.h"
#include "display/frame_buffer_probe.h"
#include "platform/emulated/emulated_screen.h"

namespace velmora {
namespace {

// An emulated screen as the probe meets it, with a hook after every pixel it paints (to move
// decoys along) and counts of what it was asked.
class ProbedScreen final : public DisplayDevice {
 public:
  ProbedScreen(std::string oem, const ScreenGeometry& geometry, std::uint32_t address)
      : screen_(std::move(oem), geometry, address) {}

  EmulatedScreen& screen() { return screen_; }
  std::function<void()> after_paint;
  int paints = 0;
  std::vector<ScreenArea> invalidated;

  int BitsPerPixel() const override { return screen_.BitsPerPixel(); }
  bool HasHardwarePalette() const override { return screen_.HasHardwarePalette(); }
  PaletteEntries SystemPalette() const override { return screen_.SystemPalette(); }
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries& entries) override {
    return screen_.CreatePalette(entries);
  }
  std::string OemInfo() const override { return screen_.OemInfo(); }
  int ScreenWidth() const override { return screen_.ScreenWidth(); }
  int ScreenHeight() const override { return screen_.ScreenHeight(); }
  void FillScreenArea(const ScreenArea& area, std::uint32_t colour) override {
    ++paints;
    screen_.FillScreenArea(area, colour);
    if (after_paint) after_paint();
  }
  void SetScreenPixel(int x, int y, std::uint32_t colour) override {
    ++paints;
    screen_.SetScreenPixel(x, y, colour);
    if (after_paint) after_paint();
  }
  void InvalidateScreenArea(const ScreenArea& area) override { invalidated.push_back(area); }
  AddressSpace& address_space() override { return screen_.address_space(); }

 private:
  EmulatedScreen screen_;
};

ScreenGeometry Geometry(PixelFormat format, int width = 240, int height = 320) {
  return {width, height, format, RowBytesOf(format, width)};
}

struct PrefixCase {
  const char* oem;
  int entry;
};

TEST(DeviceTable, OemStringsTakeTheFirstEntryWhosePrefixTheyBeginWith) {
  const PrefixCase cases[] = {
      {"CASIO CASSIOPEIA E-10 rev 2", 2},           // further characters
      {"casio cassiopeia e-11j", 3},                // in lower case
      {"CASIO CASSIOPEIA E-1", 0},                  // shorter than any prefix
      {"Palm-size PC J520", 4},                     // J520 is listed before J53
      {"Palm-size PC J537", 5},                     //
      {"HP,Jornada 420,,9015,USEnglish,SH3", 9},    //
      {"hp,jornada 420,,9015,usenglish,sh3 x", 9},  //
      {"Philips Velo 1", 10},                       // no address: probed
      {"CLIO C-1050", 12},                          //
      {"", 0},                                      // nothing: entry 0, probed
      {"Some Other Handheld", 0},                   //
  };
  for (const PrefixCase& c : cases) EXPECT_EQ(DeviceTableEntryOf(c.oem), c.entry) << c.oem;
  EXPECT_EQ(kDeviceTable[2].frame_buffer, 0xAA000000u);
  EXPECT_EQ(kDeviceTable[2].line_stride, 256);
  EXPECT_EQ(kDeviceTable[9].frame_buffer, 0x06110000u);
  EXPECT_FALSE(kDeviceTable[10].frame_buffer.has_value());
}

TEST(IdentifyDevice, AKnownModelTakesItsEntryWithoutProbing) {
  ProbedScreen device("CASIO CASSIOPEIA E-10 / 2.11", Geometry(PixelFormat::kGrey4), 0x00010000u);
  const DirectScreenInfo info = IdentifyDevice(device);
  EXPECT_EQ(info.frame_buffer, 0xAA000000u);
  EXPECT_EQ(info.line_stride, 256);
  EXPECT_EQ(info.bits_per_pixel, 4);
  EXPECT_EQ(device.paints, 0);
  EXPECT_TRUE(device.invalidated.empty());
}

struct ProbeCase {
  const char* name;
  PixelFormat format;
  int width;
  std::uint32_t address;
};

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

// Entry 10 and an empty string have no address: the probe finds the display memory in
// either pass, at any depth, and asks for the top two rows to be drawn again.
TEST_P(ProbeTest, FindsTheDisplayMemoryAndItsStride) {
  const ProbeCase& c = GetParam();
  for (const char* oem : {"Philips Velo 1", ""}) {
    ProbedScreen device(oem, Geometry(c.format, c.width), c.address);
    const DirectScreenInfo info = IdentifyDevice(device);
    EXPECT_EQ(info.frame_buffer, c.address) << oem;
    EXPECT_EQ(info.line_stride, RowBytesOf(c.format, c.width)) << oem;
    ASSERT_EQ(device.invalidated.size(), 1u);
    EXPECT_EQ(device.invalidated[0], (ScreenArea{0, 0, c.width, 2}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Probe, ProbeTest,
    ::testing::Values(ProbeCase{"grey_first_pass", PixelFormat::kGrey4, 480, 0x0A000000u},
                      ProbeCase{"palette_first_pass", PixelFormat::kPalette8, 240, 0x06100000u},
                      ProbeCase{"rgb565_second_pass", PixelFormat::kRgb565, 640, 0x40000000u},
                      ProbeCase{"palette_at_zero", PixelFormat::kPalette8, 240, 0x00000000u}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Memory that changes when the pixels turn grey but does not change back is not the screen:
// the search goes on at the next lower step and finds the real one.
TEST(Probe, ACandidateThatDoesNotChangeBackIsRejected) {
  ProbedScreen device("", Geometry(PixelFormat::kRgb565), 0x09000000u);
  std::vector<std::uint8_t> decoy(240 * 320 * 2, 0x11);
  ASSERT_TRUE(device.screen().memory_map().Map(
      {0x09100000u, static_cast<std::uint32_t>(decoy.size()), true, decoy, 0}));
  int grey_seen = 0;
  device.after_paint = [&] {
    // Latches the first grey it sees and never lets go.
    if (device.screen().PixelValue(0, 0) != 0xFFFF && grey_seen++ == 0) {
      for (int i = 0; i < 8; ++i) decoy[static_cast<std::size_t>(i)] ^= 0xFF;
    }
  };
  DirectScreenInfo info;
  ASSERT_TRUE(ProbeFrameBuffer(device, info));
  EXPECT_EQ(info.frame_buffer, 0x09000000u);
  EXPECT_EQ(info.line_stride, 480);
}

// Memory that follows the 20 pixels but shows no other difference within 8000 bytes ends the
// first pass without a stride; the second pass then finds the screen.
TEST(Probe, ACandidateWithNoStrideEndsItsPass) {
  ProbedScreen device("", Geometry(PixelFormat::kPalette8), 0x30000000u);
  std::vector<std::uint8_t> mirror(240 * 320, 0xFF);  // white, like the painted top rows
  ASSERT_TRUE(device.screen().memory_map().Map(
      {0x0A000000u, static_cast<std::uint32_t>(mirror.size()), true, mirror, 0}));
  device.after_paint = [&] {
    for (int x = 0; x < 8; ++x) {
      mirror[static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(device.screen().PixelValue(x, 0));
    }
  };
  DirectScreenInfo info;
  ASSERT_TRUE(ProbeFrameBuffer(device, info));
  EXPECT_EQ(info.frame_buffer, 0x30000000u);
  EXPECT_EQ(info.line_stride, 240);
}

// Records the candidates the probe looks at; nothing is there.
class RecordingSpace final : public AddressSpace {
 public:
  std::vector<std::uint32_t> asked;
  bool IsReadable(std::uint32_t address, std::uint32_t) const override {
    const_cast<RecordingSpace*>(this)->asked.push_back(address);
    return false;
  }
  bool IsWritable(std::uint32_t, std::uint32_t) const override { return false; }
  std::uint32_t ReadWord(std::uint32_t) const override { return 0; }
  std::span<std::uint8_t> WritableBytes(std::uint32_t, std::uint32_t) override { return {}; }
  bool SetKernelMode(bool) override { return false; }
};

// A screen of any depth that draws nothing; its address space records what the probe asks
// and has nothing mapped.
class BlankDevice final : public DisplayDevice {
 public:
  BlankDevice(int bits, bool palette, std::string oem)
      : bits_(bits), palette_(palette), oem_(std::move(oem)) {}
  RecordingSpace space;
  int BitsPerPixel() const override { return bits_; }
  bool HasHardwarePalette() const override { return palette_; }
  PaletteEntries SystemPalette() const override { return {}; }
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries&) override { return nullptr; }
  std::string OemInfo() const override { return oem_; }
  int ScreenWidth() const override { return 320; }
  int ScreenHeight() const override { return 240; }
  void FillScreenArea(const ScreenArea&, std::uint32_t) override {}
  void SetScreenPixel(int, int, std::uint32_t) override {}
  void InvalidateScreenArea(const ScreenArea&) override {}
  AddressSpace& address_space() override { return space; }

 private:
  int bits_;
  bool palette_;
  std::string oem_;
};

TEST(Probe, BothPassesRunHighToLowAndAddressZeroIsTriedLast) {
  BlankDevice device(16, false, "");
  DirectScreenInfo info;
  info.line_stride = 77;
  EXPECT_FALSE(ProbeFrameBuffer(device, info));
  EXPECT_FALSE(info.frame_buffer.has_value());
  EXPECT_EQ(info.line_stride, 77);  // nothing set
  const std::vector<std::uint32_t>& asked = device.space.asked;
  const std::size_t first_pass = (0x0A1F0000u - 0x06100000u) / 0x10000u + 1;
  ASSERT_EQ(asked.size(), first_pass + 0x8000u + 1);
  EXPECT_EQ(asked.front(), 0x0A1F0000u);
  EXPECT_EQ(asked[first_pass - 1], 0x06100000u);
  EXPECT_EQ(asked[first_pass], 0x80000000u);
  EXPECT_EQ(asked.back(), 0x00000000u);
  for (std::size_t i = 1; i < asked.size(); ++i) {
    if (i != first_pass) {
      ASSERT_EQ(asked[i - 1] - asked[i], 0x10000u) << i;
    }
  }
}

struct AvailabilityCase {
  const char* name;
  int bits;
  bool hardware_palette;
  bool frame_buffer;
  bool available;
  int code;
};

TEST(DirectScreenSetUp, AvailableOnlyWithAFrameBufferAtADepthTheRoadWrites) {
  const AvailabilityCase cases[] = {
      {"4 bits", 4, false, true, true, 0},
      {"8 bits with a palette", 8, true, true, true, 1},
      {"16 bits", 16, false, true, true, 2},
      {"8 bits, fixed colours", 8, false, true, false, 0},
      {"1 bit", 1, false, true, false, 0},
      {"2 bits", 2, false, true, false, 0},
      {"24 bits", 24, false, true, false, 0},
      {"32 bits", 32, false, true, false, 0},
      {"16 bits, no frame buffer", 16, false, false, false, 0},
  };
  for (const AvailabilityCase& c : cases) {
    BlankDevice device(c.bits, c.hardware_palette, "HTC PP2010");
    DirectScreenInfo identified;
    if (c.frame_buffer) identified.frame_buffer = 0xAA000000u;
    identified.line_stride = 640;
    identified.bits_per_pixel = c.bits;
    DirectScreen direct;
    direct.SetUp(device, identified);
    EXPECT_EQ(direct.available(), c.available) << c.name;
    // The identification is kept only while the road is available.
    EXPECT_EQ(direct.info() != nullptr, c.available) << c.name;
    if (c.available) {
      EXPECT_EQ(direct.bytes_per_pixel_code(), c.code) << c.name;
    }
  }
  // The table's own entry for this model, through the whole set-up.
  BlankDevice device(8, true, "HTC PP2010");
  DirectScreen direct;
  direct.SetUp(device);
  ASSERT_TRUE(direct.available());
  EXPECT_EQ(direct.frame_buffer(), 0xAA000000u);
  EXPECT_EQ(direct.line_stride(), 320);
  direct.Release();
  EXPECT_FALSE(direct.available());
  EXPECT_EQ(direct.info(), nullptr);
}

}  // namespace
}  // namespace velmora
