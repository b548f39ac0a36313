#pragma once

#include <cstdint>
#include <span>

#include "container/records.h"

namespace velmora {

// What the header check decides, as the rest of the player uses it.
enum HeaderCheck : int {
  HeaderPlayable = 0,
  HeaderInvalid = 1,           // not a file of this format, or a damaged header
  HeaderNeedsNewerPlayer = 2,  // required version above what this player reads
  HeaderObsoleteFormat = 3,    // format version 0
  HeaderNewerFormat = 4,       // ask the user; if accepted, play as the newest known version
};

// The newest format version this player decodes; newer ones are decoded as this one.
inline constexpr std::uint8_t kNewestFormatVersion = 3;

// A header payload shorter than 14 bytes is refused: it parses as a header without its magic,
// which every check then calls invalid. Bytes beyond the 14th are ignored.
FileHeader ParseFileHeader(std::span<const std::uint8_t> payload);

// Wrong magic 1, required version too new 2, format version 0 gives 3, newer format 4, else 0.
HeaderCheck CheckFileHeader(const FileHeader& header);

}  // namespace velmora
