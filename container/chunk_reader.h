#pragma once

#include <cstdint>
#include <string_view>

#include "container/media_source.h"
#include "container/records.h"

namespace velmora {

// Reads one chunk header (short, long or marker form) and leaves the source at its payload.
// False when the header cannot be read in full, which is also how the end of the data is met.
bool ReadChunkHeader(MediaSource& source, ChunkHeader& header);

// Bytes the header took in the file: 6, or 10 for the long form.
inline std::uint32_t ChunkHeaderSize(const ChunkHeader& header) {
  return header.long_form ? kLongChunkHeaderSize : kShortChunkHeaderSize;
}

// A short lower-case name of a chunk type for listings ("key frame"), "unknown" for others.
std::string_view ChunkTypeName(std::uint8_t type);

}  // namespace velmora
