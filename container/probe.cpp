#include "container/probe.h"

#include <array>

#include "container/byte_reader.h"

namespace velmora {

HeaderCheck ProbeFile(MediaSource& source) {
  std::array<std::uint8_t, kShortChunkHeaderSize> header{};
  if (source.Read(header) != header.size()) return HeaderInvalid;
  // Only the type and the 16-bit length matter here; the long-form escape 0xFFFF is above the
  // limit and so refused with every other oversized first chunk.
  ByteCursor cursor(std::span<const std::uint8_t>(header).subspan(4));
  const std::uint16_t length = ReadBE16(cursor);
  if (length > kProbeBufferSize || header[0] != ChunkFileHeader) return HeaderInvalid;

  std::array<std::uint8_t, kProbeBufferSize> payload{};
  const std::span<std::uint8_t> bytes = std::span<std::uint8_t>(payload).first(length);
  if (source.Read(bytes) != length) return HeaderInvalid;
  return CheckFileHeader(ParseFileHeader(bytes));
}

}  // namespace velmora
