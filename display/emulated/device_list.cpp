/*
 * Formats one fixed-column text line per device profile, joining the profile's own data with the
 * frame buffer address from the device table.
 */
#include "display/emulated/device_list.h"

#include <cstdio>

#include "display/device_table.h"

namespace velmora {

std::string DeviceListLine(const DeviceProfile& profile) {
  const DeviceTableEntry& entry =
      kDeviceTable[static_cast<std::size_t>(DeviceTableEntryOf(profile.oem_info))];
  char address[16] = "probe";
  if (entry.frame_buffer) std::snprintf(address, sizeof address, "0x%08X", *entry.frame_buffer);
  const std::string size =
      std::to_string(profile.screen.width) + "x" + std::to_string(profile.screen.height);
  char line[160];
  // Each precision limits the read to the text's own size, so it needs no terminator. The widths
  // pad short fields but do not cut long ones; snprintf stops the whole line at 159 characters.
  std::snprintf(line, sizeof line, "%-13.*s %-36.*s %-8s %-20.*s %s\n",
                static_cast<int>(profile.name.size()), profile.name.data(),
                static_cast<int>(profile.oem_info.size()), profile.oem_info.data(), size.c_str(),
                static_cast<int>(DepthName(profile.screen.format).size()),
                DepthName(profile.screen.format).data(), address);
  return line;
}

std::string DeviceListText() {
  std::string text;
  for (const DeviceProfile& profile : DeviceProfiles()) text += DeviceListLine(profile);
  return text;
}

}  // namespace velmora
