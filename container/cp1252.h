#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Converts Windows-1252 text to UTF-8. The five bytes the code page leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same value, as the device's
// own conversion does.
std::string Cp1252ToUtf8(std::string_view text);

// Converts UTF-8 (what a command line carries) to Windows-1252, for texts written into files.
// Characters the code page lacks, and broken UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace velmora
