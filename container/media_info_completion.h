#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "container/media_info.h"
#include "container/metadata.h"

namespace velmora {

// The file name shown for a path: the text after its last '/' or backslash, else after its
// last colon, else the whole path.
std::string_view FileNameOfPath(std::string_view path);

struct CreationDate {
  std::uint16_t day = 0;
  std::uint16_t month = 0;
  std::uint16_t year = 0;
};
// A creation date text "DDMMYYYY": each part read as a decimal number the way atoi reads it
// (characters that are not digits end it, none at all give 0). Fewer than 8 characters give
// no date (all 0).
CreationDate ParseCreationDate(std::string_view text);

// Fills the texts of `info` after the pre-scan: file name from the path; title, author,
// copyright, rating from slots 31, 30, 28, 27 converted from Windows-1252 to UTF-8; the
// creation date from slot 29.
void CompleteMediaInfo(MediaInfo& info, std::string_view path, const MetadataTable& table);

}  // namespace velmora
