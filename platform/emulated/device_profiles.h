#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/emulated/emulated_screen.h"

namespace velmora {

// A handheld the player can run on in emulation: its OEM information string, its screen, and
// where its display memory sits in its address space. Whether the player knows that address
// from its own table or has to find it is the display layer's business, not the profile's.
struct DeviceProfile {
  std::string_view name;  // short, no spaces: what --device takes
  std::string_view oem_info;
  ScreenGeometry screen;
  std::uint32_t display_address = 0;
};

// Every emulated model, in the order --device list shows them.
std::span<const DeviceProfile> DeviceProfiles();
// The profile of that short name, or none.
const DeviceProfile* FindDeviceProfile(std::string_view name);

// The model's screen with its address space: the display memory at its address, ROM low in
// the space and a mirror of it in the kernel's part, and RAM that never follows the screen.
// None when the memory cannot be had.
std::unique_ptr<EmulatedScreen> MakeEmulatedDevice(const DeviceProfile& profile);

// "4-bit grey", "8-bit palette", "8-bit fixed colours" or "16-bit RGB565".
std::string_view DepthName(PixelFormat format);

}  // namespace velmora
