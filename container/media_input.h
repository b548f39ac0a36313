#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "container/chunk_buffer.h"
#include "container/media_source.h"
#include "container/metadata.h"

namespace velmora {

// What the decoding context owns for reading a file: its source, the grow-only payload
// buffer and the metadata table that the pre-scan fills.
struct MediaInput {
  std::unique_ptr<MediaSource> source;
  ChunkBuffer chunk_buffer;
  MetadataTable metadata;
};

enum class PayloadStatus {
  Read,         // the whole payload is in the chunk buffer
  OutOfMemory,  // the buffer could not grow; nothing was read
  ShortRead,    // the source ended or failed before the payload did
};

// Reads a payload of `length` bytes into the chunk buffer; on success `payload` views it. A
// length beyond what the source can still deliver is the short read it would become, found
// before the buffer grows: the source is moved to its end, where that read would have left it.
PayloadStatus ReadPayload(MediaSource& source, ChunkBuffer& buffer, std::uint32_t length,
                          std::span<const std::uint8_t>& payload);

}  // namespace velmora
