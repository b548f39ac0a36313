#pragma once

#include <cstdint>

#include "container/media_source.h"
#include "container/records.h"

namespace velmora {

enum class ChunkWalkStatus {
  Chunk,             // a whole chunk was passed; `entry` describes it
  End,               // the data ended exactly at a chunk boundary
  TruncatedHeader,   // the data ended (or failed) inside a chunk header
  TruncatedPayload,  // the header was read; its payload ends early (`available` bytes are there)
};

struct ChunkEntry {
  std::uint32_t offset = 0;  // of the chunk header
  ChunkHeader header;
  std::uint32_t available = 0;  // payload bytes present: the length, or fewer when truncated
};

// Steps over the next chunk without reading its payload (for listings and checks). Lengths are
// checked against what the source still holds, so a huge length costs nothing.
ChunkWalkStatus WalkNextChunk(MediaSource& source, ChunkEntry& entry);

}  // namespace velmora
