#include "container/file_header.h"

#include "container/byte_reader.h"

namespace velmora {

FileHeader ParseFileHeader(std::span<const std::uint8_t> payload) {
  FileHeader header;
  if (payload.size() < kFileHeaderSize) return header;  // no magic: invalid
  ByteCursor cursor(payload);
  for (char& c : header.magic) c = static_cast<char>(cursor.ReadU8());
  header.format_version = cursor.ReadU8();
  header.required_version = cursor.ReadU8();
  header.width = ReadBE16(cursor);
  header.height = ReadBE16(cursor);
  header.reserved16 = ReadBE16(cursor);
  header.reserved12 = cursor.ReadU8();
  header.reserved13 = cursor.ReadU8();
  return header;
}

HeaderCheck CheckFileHeader(const FileHeader& header) {
  // The required version is tested before the format version: a file that needs a newer
  // player is refused as such whatever its format version says.
  if (header.magic != kFileMagic) return HeaderInvalid;
  if (header.required_version > kNewestFormatVersion) return HeaderNeedsNewerPlayer;
  if (header.format_version == 0) return HeaderObsoleteFormat;
  if (header.format_version > kNewestFormatVersion) return HeaderNewerFormat;
  return HeaderPlayable;
}

}  // namespace velmora
