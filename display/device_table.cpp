/*
 * Matches an OEM string against the model prefixes in table order, ignoring ASCII case, and
 * returns the index of the first hit.
 */
#include "display/device_table.h"

namespace velmora {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

int DeviceTableEntryOf(std::string_view oem_info) {
  if (oem_info.empty()) return 0;
  for (std::size_t i = 0; i < kDeviceTable.size(); ++i) {
    if (StartsWithIgnoringCase(oem_info, kDeviceTable[i].model_prefix)) {
      return static_cast<int>(i);
    }
  }
  // Also the index of the first table entry, so callers cannot tell a miss from a match there.
  return 0;
}

}  // namespace velmora
