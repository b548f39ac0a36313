#pragma once

#include <string>
#include <string_view>

namespace velmora::vlm {

// Texts from a file are hostile: these keep them from steering a terminal or breaking JSON.

// UTF-8 text with control characters (C0, DEL, C1) and malformed bytes replaced by U+FFFD.
std::string ForTerminal(std::string_view utf8);

// A JSON string literal, quotes included; malformed UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view utf8);

}  // namespace velmora::vlm
