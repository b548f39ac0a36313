/*
 * Finds where the screen's pixels lie in memory, from the device table or by drawing and seeing
 * which address changes. IdentifyDevice looks in the table first and falls back to
 * ProbeFrameBuffer, which whitens the top two rows and runs the passes in turn until one yields
 * both an address and a stride. Row 0 serves to recognise the address and row 1 to measure the
 * stride.
 */
#include "display/frame_buffer_probe.h"

#include <algorithm>

#include "display/device_table.h"

namespace velmora {
namespace {

void PaintProbePixels(DisplayDevice& device, std::uint32_t colour) {
  for (int x = 0; x < kProbePixels; ++x) device.SetScreenPixel(x, 0, colour);
}

struct Found {
  std::uint32_t address = 0;
  std::int32_t stride = 0;
};

// One pass over its candidates, high to low. It ends at the first candidate that follows the
// screen, whether or not a stride is then found.
std::optional<Found> ProbePassOf(DisplayDevice& device, const ProbePass& pass,
                                 std::uint32_t screen_bytes) {
  const AddressSpace& space = device.address_space();
  PaintProbePixels(device, kProbeRestColour);
  // The counter has 64 bits and the loop leaves before subtracting at `low`, so a pass down to
  // address 0 ends instead of wrapping round.
  for (std::uint64_t candidate = pass.high;; candidate -= kProbeStep) {
    const auto address = static_cast<std::uint32_t>(candidate);
    if (space.IsReadable(address, screen_bytes) && space.IsWritable(address, screen_bytes)) {
      const std::uint32_t w0 = space.ReadWord(address);
      const std::uint32_t w1 = space.ReadWord(address + 4);
      PaintProbePixels(device, kProbeTestColour);
      const bool follows_grey = space.ReadWord(address) != w0 && space.ReadWord(address + 4) != w1;
      PaintProbePixels(device, kProbeRestColour);
      // Requiring the old words to come back rules out memory that merely happened to change once
      // during the test.
      const bool follows_white =
          follows_grey && space.ReadWord(address) == w0 && space.ReadWord(address + 4) == w1;
      if (follows_white) {
        device.SetScreenPixel(0, 1, kProbeTestColour);
        // Only words inside the range just checked are read.
        const std::uint32_t limit = std::min(kStrideSearchLimit, screen_bytes - 3);
        // Row 0 is white again and pixel (0, 1) is grey, so the first word unlike w0 marks row 1:
        // for 240 pixels of 16 bits without padding, offset 480. The range holds at least 8 bytes,
        // so `screen_bytes - 3` cannot wrap.
        for (std::uint32_t offset = kStrideSearchStart; offset < limit; offset += 4) {
          if (space.ReadWord(address + offset) != w0) {
            return Found{address, static_cast<std::int32_t>(offset)};
          }
        }
        return std::nullopt;
      }
      if (follows_grey) PaintProbePixels(device, kProbeRestColour);
    }
    if (candidate <= pass.low) break;
  }
  return std::nullopt;
}

}  // namespace

bool ProbeFrameBuffer(DisplayDevice& device, DirectScreenInfo& info) {
  const int width = device.ScreenWidth();
  const int height = device.ScreenHeight();
  const int bits = device.BitsPerPixel();
  if (width <= 0 || height <= 0 || bits <= 0) return false;
  const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(width)} *
                              static_cast<std::uint32_t>(height) *
                              static_cast<std::uint32_t>(bits) / 8;
  // The two words a candidate is judged by lie inside the range checked.
  const std::uint64_t checked = std::max<std::uint64_t>(bytes, 8);
  if (checked > 0xFFFFFFFFu) return false;
  const auto screen_bytes = static_cast<std::uint32_t>(checked);

  const ScreenArea top_rows{0, 0, width, 2};
  device.FillScreenArea(top_rows, kProbeRestColour);
  std::optional<Found> found;
  for (const ProbePass& pass : kProbePasses) {
    found = ProbePassOf(device, pass, screen_bytes);
    if (found) break;
  }
  // Comes before the test of `found`, so the painted rows are redrawn after a failed search too.
  device.InvalidateScreenArea(top_rows);
  if (!found) return false;
  info.frame_buffer = found->address;
  info.line_stride = found->stride;
  return true;
}

DirectScreenInfo IdentifyDevice(DisplayDevice& device) {
  DirectScreenInfo info;
  const DeviceTableEntry& entry =
      kDeviceTable[static_cast<std::size_t>(DeviceTableEntryOf(device.OemInfo()))];
  info.frame_buffer = entry.frame_buffer;
  info.line_stride = entry.line_stride;
  // This tests for a missing address, not for zero. When the probe fails, the stride from the
  // table stays as it was.
  if (!info.frame_buffer) ProbeFrameBuffer(device, info);
  info.bits_per_pixel = device.BitsPerPixel();
  return info;
}

}  // namespace velmora
