#include "platform/emulated/device_profiles.h"

#include <array>
#include <new>

namespace velmora {
namespace {

using enum PixelFormat;

// Sizes and depths fit each model's line stride; the models the player's table knows keep
// their display memory where the table says, the others somewhere on the 64 KiB grid the
// probe searches, except the Gryphon, whose memory is off that grid so nothing is found.
constexpr std::array<DeviceProfile, 11> kProfiles = {{
    {"e10", "CASIO CASSIOPEIA E-10", {240, 320, kGrey4, 256}, 0xAA000000u},
    {"e11j", "CASIO CASSIOPEIA E-11J", {240, 320, kPalette8, 256}, 0xAA000000u},
    {"j520", "Palm-size PC J520", {240, 320, kPalette8, 256}, 0xAA000000u},
    {"pp2010", "HTC PP2010", {320, 240, kPalette8, 320}, 0xAA000000u},
    {"mobilepro700", "NEC MobilePro 700 Series", {640, 240, kRgb565, 1600}, 0xAA000000u},
    {"jornada420", "HP,Jornada 420,,9015,USEnglish,SH3", {240, 320, kPalette8, 240}, 0x06110000u},
    {"velo", "Philips Velo 1", {480, 240, kGrey4, 240}, 0x0A000000u},
    {"clio", "CLIO C-1050", {640, 480, kRgb565, 1280}, 0x40000000u},
    {"palmtop", "Velmora Test Palmtop", {640, 480, kPalette8, 640}, 0x0A100000u},
    {"genericpspc", "GenericPSPC", {240, 320, kFixed8, 240}, 0x08000000u},
    {"gryphon", "Philips Gryphon Device", {240, 320, kPalette8, 240}, 0x10008000u},
}};

constexpr std::uint32_t kMegabyte = 1u << 20;

}  // namespace

std::span<const DeviceProfile> DeviceProfiles() {
  return kProfiles;
}

const DeviceProfile* FindDeviceProfile(std::string_view name) {
  for (const DeviceProfile& profile : kProfiles) {
    if (profile.name == name) return &profile;
  }
  return nullptr;
}

std::unique_ptr<EmulatedScreen> MakeEmulatedDevice(const DeviceProfile& profile) {
  std::unique_ptr<EmulatedScreen> screen(new (std::nothrow) EmulatedScreen(
      std::string(profile.oem_info), profile.screen, profile.display_address));
  if (!screen || !screen->ok()) return nullptr;
  EmulatedAddressSpace& map = screen->memory_map();
  // Neither of these follows the screen: the probe passes over them.
  map.Map({0x00000000u, 16 * kMegabyte, false, {}, 0xE59FF018u});  // ROM
  map.Map({0x0C000000u, 16 * kMegabyte, true, {}, 0x00000000u});   // RAM
  map.Map({0x9F000000u, 16 * kMegabyte, false, {}, 0xE59FF018u});  // ROM, seen by the kernel
  return screen;
}

std::string_view DepthName(PixelFormat format) {
  switch (format) {
    case kGrey4:
      return "4-bit grey";
    case kPalette8:
      return "8-bit palette";
    case kFixed8:
      return "8-bit fixed colours";
    case kRgb565:
      return "16-bit RGB565";
  }
  return "";
}

}  // namespace velmora
