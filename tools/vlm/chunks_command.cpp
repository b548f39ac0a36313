/*
 * Walks a media file chunk by chunk and lists what each header says, as text rows or as one JSON
 * object. RunChunks parses the arguments, opens the input and then asks WalkNextChunk for one
 * entry at a time until it reports the end of the data or a cut. Text rows go out as they are
 * found, while JSON rows are gathered in a string, because the object around them also carries
 * totals known only at the end. A cut inside a header or a payload still yields the listing up to
 * that point, with a message on the error stream and exit status 1.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "container/chunk_reader.h"
#include "container/chunk_walk.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/input_file.h"
#include "tools/vlm/json.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/option_parser.h"
#include "tools/vlm/text_output.h"

namespace velmora::vlm {
namespace {

std::string Row(const ChunkEntry& entry) {
  const ChunkHeader& header = entry.header;
  const bool marker = header.type == ChunkMarker;
  const char* form = marker ? "marker" : header.long_form ? "long" : "short";
  const std::string type_name(ChunkTypeName(header.type));
  // snprintf cuts a row that would not fit and still ends it with a null, so a long type name
  // costs text at the end of the row and cannot overrun the array.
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

// One chunk as a JSON object.
std::string JsonRow(const ChunkEntry& entry) {
  const ChunkHeader& header = entry.header;
  const bool marker = header.type == ChunkMarker;
  JsonObject row;
  row.Number("offset", entry.offset)
      .Number("type", static_cast<unsigned>(header.type))
      .String("type_name", ChunkTypeName(header.type))
      .Number("object", static_cast<unsigned>(header.object_number))
      .String("form", marker             ? "marker"
                      : header.long_form ? "long"
                                         : "short");
  // A row holds either "value" or "length", and "form" tells which: "marker" goes with "value",
  // "long" and "short" go with "length".
  if (marker) {
    row.Number("value", static_cast<unsigned>(header.marker_value));
  } else {
    row.Number("length", header.length);
  }
  return row.Text();
}

}  // namespace

int RunChunks(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> operands;
  bool json = false;
  OptionParser parser("chunks", "FILE [--json]",
                      "every chunk: offset, type, object number, header form, length or value");
  parser.Operands(operands, 1, 1);
  parser.Flag("--json", "",
              "one JSON object: \"chunks\" (offset, type, type_name, object, form, length or\n"
              "value), \"count\", \"bytes\", \"complete\" and, for a cut, \"truncated\"",
              json);
  parser.Epilogue(
      "FILE may be - for standard input.\n"
      "\n"
      "Exit status: 0 done; 1 the data ends inside a chunk; 64 bad command line; 66 the file\n"
      "cannot be opened.\n");
  if (const std::optional<int> stop = parser.Handle(args, out, err)) return *stop;
  // front() needs an element, which rests on the 1, 1 given to Operands above.
  const std::string& path = operands.front();
  const std::string shown_path = ForTerminal(InputName(path));
  std::string open_error;
  int open_status = kExitOk;
  const std::unique_ptr<MediaSource> source = OpenInput(path, open_error, open_status);
  if (!source) {
    err << "vlm: " << shown_path << ": " << open_error << '\n';
    return open_status;
  }

  std::uint32_t count = 0;
  std::string rows;  // the JSON array's members
  // Captures by reference, so it uses `count` and `rows` as they stand at the call and must run
  // after the last row was added. `truncated` is finished JSON text and goes in unquoted; an empty
  // one leaves the key out.
  const auto finish_json = [&](bool complete, const std::string& truncated) {
    JsonObject summary;
    summary.Raw("chunks", "[" + rows + "]")
        .Number("count", count)
        .Number("bytes", source->Length())
        .Bool("complete", complete);
    if (!truncated.empty()) summary.Raw("truncated", truncated);
    out << summary.Text() << '\n';
  };
  if (!json) {
    char heading[80];
    // The widths follow those in Row: the type column of 24 is its 3 digits, 1 space and 20
    // characters of name. Change both together.
    std::snprintf(heading, sizeof heading, "%10s  %-24s %6s  %-6s  %s", "offset", "type", "object",
                  "form", "length");
    out << heading << '\n';
  }
  for (;;) {
    ChunkEntry entry;
    switch (WalkNextChunk(*source, entry)) {
      case ChunkWalkStatus::Chunk:
        if (json) {
          rows += (rows.empty() ? "" : ",") + JsonRow(entry);
        } else {
          out << Row(entry) << '\n';
        }
        ++count;
        // Inside the switch this goes on with the for loop; the other cases leave by returning.
        continue;
      case ChunkWalkStatus::End:
        if (json) {
          finish_json(true, "");
        } else {
          out << count << (count == 1 ? " chunk" : " chunks") << ", " << source->Length()
              << " bytes\n";
        }
        return kExitOk;
      case ChunkWalkStatus::TruncatedHeader: {
        // The entry's offset is where the cut header begins: with 1003 bytes of data and a header
        // at offset 1000, 3 bytes are left.
        const std::uint32_t left = source->Length() - entry.offset;
        if (json) {
          JsonObject cut;
          cut.Number("offset", entry.offset).String("in", "header").Number("bytes", left);
          finish_json(false, cut.Text());
        } else {
          out << count << (count == 1 ? " chunk" : " chunks")
              << ", then a truncated chunk header at offset " << entry.offset
              << ": the data ends after " << left << " of its bytes\n";
        }
        err << "vlm: " << shown_path << ": the data ends inside the chunk header at offset "
            << entry.offset << '\n';
        return kExitInvalidFile;
      }
      case ChunkWalkStatus::TruncatedPayload:
        if (json) {
          JsonObject cut;
          // The header was read whole here, so both numbers are known: "bytes" is the payload that
          // is present, "length" what the header announces.
          cut.Number("offset", entry.offset)
              .String("in", "payload")
              .Number("bytes", entry.available)
              .Number("length", entry.header.length);
          finish_json(false, cut.Text());
        } else {
          // The cut chunk gets a row but is not in `count`: three whole chunks and a cut one print
          // four rows and then "3 chunks". In JSON it appears under "truncated" and not in
          // "chunks".
          out << Row(entry) << '\n';
          out << count << (count == 1 ? " chunk" : " chunks")
              << ", then a truncated chunk at offset " << entry.offset << ": its payload has "
              << entry.available << " of " << entry.header.length << " bytes\n";
        }
        err << "vlm: " << shown_path << ": the data ends inside the chunk at offset "
            << entry.offset << '\n';
        return kExitInvalidFile;
    }
  }
}

}  // namespace velmora::vlm
