/*
 * Decodes the fixed six-byte header and, when its 16-bit field holds the escape, four more bytes
 * with a 32-bit length. Only the header is consumed, so a caller must read or skip the payload
 * before asking for the next header.
 */
#include "container/chunk_reader.h"

#include <array>

#include "container/byte_reader.h"

namespace velmora {

bool ReadChunkHeader(MediaSource& source, ChunkHeader& header) {
  std::array<std::uint8_t, kShortChunkHeaderSize> bytes{};
  if (source.Read(bytes) != bytes.size()) return false;
  ByteCursor cursor(bytes);
  // Fields that this chunk's form does not carry keep their defaults instead of values from an
  // earlier chunk.
  header = ChunkHeader{};
  header.type = cursor.ReadU8();
  header.object_number = cursor.ReadU8();
  header.reserved = ReadBE16(cursor);
  const std::uint16_t value = ReadBE16(cursor);
  if (header.type == ChunkMarker) {
    // A marker's field is a value, never a length: 0xFFFF is not an escape here.
    header.marker_value = value;
    return true;
  }
  if (value != kLongLengthEscape) {
    header.length = value;
    return true;
  }
  std::array<std::uint8_t, 4> long_length{};
  // Failing here leaves the type and object number filled in but the length at its default. Bytes
  // 00 01 00 00 give 65536.
  if (source.Read(long_length) != long_length.size()) return false;
  ByteCursor long_cursor(long_length);
  header.length = ReadBE32(long_cursor);
  header.long_form = true;
  return true;
}

std::string_view ChunkTypeName(std::uint8_t type) {
  switch (type) {
    case ChunkFileHeader:
      return "file header";
    case ChunkVideoHeader:
      return "video stream header";
    case ChunkAudioHeader:
      return "audio stream header";
    case ChunkKeyFrame:
      return "key frame";
    case ChunkPFrame:
      return "P frame";
    case ChunkAudioData:
      return "audio data";
    case ChunkMarker:
      return "marker";
    case ChunkMetadata:
      return "metadata";
    case ChunkIgnored:
      return "ignored";
    case ChunkBFrame:
      return "B frame";
    default:
      return "unknown";
  }
}

}  // namespace velmora
