// Feeds arbitrary bytes to everything that reads a file before the decoders do: the probe, the
// pre-scan with the completion of its texts, and a walk that reads and parses every chunk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "container/chunk_reader.h"
#include "container/chunk_walk.h"
#include "container/file_header.h"
#include "container/media_info_completion.h"
#include "container/media_input.h"
#include "container/memory_media_source.h"
#include "container/metadata.h"
#include "container/probe.h"
#include "container/scan.h"
#include "container/stream_headers.h"
#include "tools/vlm/text_output.h"

namespace velmora {
namespace {

void ReadEveryChunk(MediaInput& input) {
  MediaSource& source = *input.source;
  source.Rewind();
  ChunkHeader header;
  while (ReadChunkHeader(source, header)) {
    std::span<const std::uint8_t> payload;
    if (ReadPayload(source, input.chunk_buffer, header.length, payload) != PayloadStatus::Read) {
      break;
    }
    switch (header.type) {
      case ChunkFileHeader:
        CheckFileHeader(ParseFileHeader(payload));
        break;
      case ChunkVideoHeader:
        ParseVideoStreamHeader(payload);
        break;
      case ChunkAudioHeader:
        ParseAudioStreamHeader(payload);
        break;
      case ChunkMetadata: {
        MetadataRecord record;
        ParseMetadata(header.object_number, payload, input.metadata, record);
        break;
      }
      default:
        break;
    }
  }
}

void WalkEveryChunk(MediaSource& source) {
  source.Rewind();
  ChunkEntry entry;
  while (WalkNextChunk(source, entry) == ChunkWalkStatus::Chunk) {
  }
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::span<const std::uint8_t> bytes(data, size);

  MemoryMediaSource probe_source(MemoryMediaSource::kView, bytes);
  ProbeFile(probe_source);

  MediaInput input;
  input.source = std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, bytes);
  MediaInfo info;
  ScanFile(input, info);
  CompleteMediaInfo(info, "clips/fuzz.vlm", input.metadata);
  vlm::ForTerminal(info.title);
  vlm::JsonString(info.author);

  ReadEveryChunk(input);
  WalkEveryChunk(*input.source);

  // The text cleaners also see raw bytes, which need not be UTF-8 at all.
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  vlm::ForTerminal(raw);
  vlm::JsonString(raw);
  return 0;
}
