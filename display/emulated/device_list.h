#pragma once

#include <string>

#include "platform/emulated/device_profiles.h"

namespace velmora {

// One line for a model: its short name, OEM string, width x height, depth, and the frame
// buffer's address when the device table knows it, "probe" when the player has to look.
std::string DeviceListLine(const DeviceProfile& profile);
// Every model, a line each.
std::string DeviceListText();

}  // namespace velmora
