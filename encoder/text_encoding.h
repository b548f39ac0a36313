#pragma once

#include <string>
#include <string_view>

namespace velmora::encoder {

// Converts UTF-8 (what a command line carries) to Windows-1252, the handhelds' code page of
// metadata texts. Characters the code page lacks, and broken UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace velmora::encoder
