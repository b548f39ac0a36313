/*
 * Lists chunks by reading each header and skipping its payload, so repeated calls advance the
 * source from one chunk to the next.
 */
#include "container/chunk_walk.h"

#include "container/chunk_reader.h"

namespace velmora {

ChunkWalkStatus WalkNextChunk(MediaSource& source, ChunkEntry& entry) {
  entry = ChunkEntry{};
  entry.offset = source.Position();
  // Tested first so that a clean end is told apart from a fragment too short for a header.
  if (RemainingBytes(source) == 0) return ChunkWalkStatus::End;
  if (!ReadChunkHeader(source, entry.header)) return ChunkWalkStatus::TruncatedHeader;
  const std::uint32_t length = entry.header.length;
  const std::uint32_t remaining = RemainingBytes(source);
  if (length > remaining) {
    entry.available = remaining;
    source.Skip(remaining);
    return ChunkWalkStatus::TruncatedPayload;
  }
  if (source.Skip(length) != length) return ChunkWalkStatus::TruncatedPayload;
  entry.available = length;
  return ChunkWalkStatus::Chunk;
}

}  // namespace velmora
