#include <cstdio>
#include <string>

#include "container/chunk_reader.h"
#include "container/chunk_walk.h"
#include "container/file_media_source.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/text_output.h"

namespace velmora::vlm {
namespace {

std::string Row(const ChunkEntry& entry) {
  const ChunkHeader& header = entry.header;
  const bool marker = header.type == ChunkMarker;
  const char* form = marker ? "marker" : header.long_form ? "long" : "short";
  const std::string type_name(ChunkTypeName(header.type));
  char row[160];
  if (marker) {
    std::snprintf(row, sizeof row, "%10u  %3u %-20s %6u  %-6s  value %u", entry.offset,
                  static_cast<unsigned>(header.type), type_name.c_str(),
                  static_cast<unsigned>(header.object_number), form,
                  static_cast<unsigned>(header.marker_value));
  } else {
    std::snprintf(row, sizeof row, "%10u  %3u %-20s %6u  %-6s  %u", entry.offset,
                  static_cast<unsigned>(header.type), type_name.c_str(),
                  static_cast<unsigned>(header.object_number), form, header.length);
  }
  return row;
}

}  // namespace

int RunChunks(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || args[0].starts_with("-")) return UsageError(*FindCommand("chunks"), err);
  const std::string_view path = args[0];
  FileMediaSource source;
  if (!source.Open(std::string(path))) {
    err << "vlm: " << ForTerminal(path) << ": " << kMessageCannotOpen << '\n';
    return kExitCannotOpen;
  }

  char heading[80];
  std::snprintf(heading, sizeof heading, "%10s  %-24s %6s  %-6s  %s", "offset", "type", "object",
                "form", "length");
  out << heading << '\n';
  std::uint32_t count = 0;
  for (;;) {
    ChunkEntry entry;
    switch (WalkNextChunk(source, entry)) {
      case ChunkWalkStatus::Chunk:
        out << Row(entry) << '\n';
        ++count;
        continue;
      case ChunkWalkStatus::End:
        out << count << (count == 1 ? " chunk" : " chunks") << ", " << source.Length()
            << " bytes\n";
        return kExitOk;
      case ChunkWalkStatus::TruncatedHeader:
        out << count << (count == 1 ? " chunk" : " chunks")
            << ", then a truncated chunk header at offset " << entry.offset
            << ": the data ends after " << source.Length() - entry.offset << " of its bytes\n";
        err << "vlm: " << ForTerminal(path) << ": the data ends inside the chunk header at offset "
            << entry.offset << '\n';
        return kExitInvalidFile;
      case ChunkWalkStatus::TruncatedPayload:
        out << Row(entry) << '\n';
        out << count << (count == 1 ? " chunk" : " chunks") << ", then a truncated chunk at offset "
            << entry.offset << ": its payload has " << entry.available << " of "
            << entry.header.length << " bytes\n";
        err << "vlm: " << ForTerminal(path) << ": the data ends inside the chunk at offset "
            << entry.offset << '\n';
        return kExitInvalidFile;
    }
  }
}

}  // namespace velmora::vlm
