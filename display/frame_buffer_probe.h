#pragma once

#include <cstdint>
#include <optional>

#include "platform/display_device.h"

namespace velmora {

// Where the display's frame buffer is and how it is laid out, found once when the view is
// made and kept while direct writing is available.
struct DirectScreenInfo {
  std::optional<std::uint32_t> frame_buffer;  // address of screen pixel (0, 0), or none
  std::int32_t line_stride = 0;               // bytes between the starts of two screen rows
  std::int32_t bits_per_pixel = 0;            // the screen's depth when it was identified
  bool saved_kernel_mode = false;  // the kernel mode before a direct write, given back after
};

// The search for a frame buffer: the first 20 pixels of the top row turn grey and back to
// white, and a candidate address is one whose first two words follow them both ways.
inline constexpr int kProbePixels = 20;
inline constexpr std::uint32_t kProbeTestColour = 0x808080;
inline constexpr std::uint32_t kProbeRestColour = 0xFFFFFF;
inline constexpr std::uint32_t kProbeStep = 0x10000;
struct ProbePass {
  std::uint32_t high;  // tried first
  std::uint32_t low;   // tried last
};
inline constexpr ProbePass kProbePasses[2] = {{0x0A1F0000u, 0x06100000u},
                                              {0x80000000u, 0x00000000u}};
// The stride is looked for from this far past the candidate, in 4-byte steps, below the
// limit.
inline constexpr std::uint32_t kStrideSearchStart = 16;
inline constexpr std::uint32_t kStrideSearchLimit = 8000;

// The device's OEM string against the device table: a known frame buffer is taken as it is,
// otherwise the probe looks for one (and none stays when it finds nothing). Bits per pixel
// come from the screen.
DirectScreenInfo IdentifyDevice(DisplayDevice& device);

// Searches the device's address space, drawing on the top two screen rows (which are asked
// to be redrawn at the end); true when a frame buffer was found, its address and stride then
// in `info`. Only the address space's own answers are used.
bool ProbeFrameBuffer(DisplayDevice& device, DirectScreenInfo& info);

}  // namespace velmora
