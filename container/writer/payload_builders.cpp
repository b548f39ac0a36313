/*
 * Serialises header and metadata records into the payload bytes that a chunk then carries,
 * big-endian and in the field order of the file layout. Each Build function returns a fresh vector
 * without a chunk header, which is left to a writer such as ChunkWriter. The file and stream
 * headers have a fixed size, while the metadata payload grows with its texts.
 */
#include "container/writer/payload_builders.h"

#include <algorithm>

#include "container/writer/chunk_writer.h"

namespace velmora {

std::vector<std::uint8_t> BuildFileHeader(const FileHeader& header) {
  std::vector<std::uint8_t> out;
  out.reserve(kFileHeaderSize);
  for (char c : header.magic) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(header.format_version);
  out.push_back(header.required_version);
  AppendBE16(out, header.width);
  AppendBE16(out, header.height);
  AppendBE16(out, header.reserved16);
  out.push_back(header.reserved12);
  out.push_back(header.reserved13);
  return out;
}

FileHeader MakeFileHeader(std::uint8_t format_version, std::uint8_t required_version,
                          std::uint16_t width, std::uint16_t height) {
  FileHeader header;
  header.magic = kFileMagic;
  header.format_version = format_version;
  header.required_version = required_version;
  header.width = width;
  header.height = height;
  return header;
}

std::vector<std::uint8_t> BuildVideoStreamHeader(const VideoStreamHeader& header) {
  std::vector<std::uint8_t> out;
  out.reserve(kVideoStreamHeaderSize);
  out.push_back(header.stream_kind);
  out.push_back(header.frame_rate_code);
  AppendBE16(out, header.width);
  AppendBE16(out, header.height);
  AppendBE32(out, header.reserved);
  return out;
}

std::vector<std::uint8_t> BuildAudioStreamHeader(const AudioStreamFields& fields) {
  std::vector<std::uint8_t> out;
  out.reserve(kAudioStreamHeaderSize);
  out.push_back(fields.codec_kind);
  // Rate code 2 with stereo and code size 1 gives 0x02 | 0x20 | 0x40 = 0x62; the masks keep a too
  // large field from spilling into its neighbours.
  const unsigned format = (fields.rate_code & 15u) | (fields.stereo ? 0x20u : 0u) |
                          ((fields.code_size_field & 3u) << 6);
  out.push_back(static_cast<std::uint8_t>(format));
  // Stored undoubled: with rate code 1, ParseAudioStreamHeader doubles the count itself.
  AppendBE16(out, fields.coded_samples_per_chunk);
  AppendBE32(out, fields.reserved);
  return out;
}

std::vector<std::uint8_t> BuildMetadata(std::uint16_t frame_count, const MetadataTexts& texts) {
  std::uint32_t mask = 0;
  for (int slot = 0; slot < kMetadataSlots; ++slot) {
    // A present but empty text still sets its bit and, outside slot 29, writes a zero length byte,
    // so mask and texts stay in step.
    if (texts.slots[static_cast<std::size_t>(slot)]) mask |= 1u << slot;
  }
  std::vector<std::uint8_t> out;
  AppendBE16(out, frame_count);
  AppendBE32(out, 0);
  AppendBE16(out, 0);
  AppendBE16(out, 0);
  AppendBE32(out, mask);
  for (int slot = kMetadataSlots - 1; slot >= 0; --slot) {
    const auto& text = texts.slots[static_cast<std::size_t>(slot)];
    if (!text) continue;
    if (slot == kSlotCreationDate) {
      // Cut or padded with spaces to 8, because no length byte tells a reader where the date ends.
      std::string date = text->substr(0, kCreationDateLength);
      date.resize(kCreationDateLength, ' ');
      out.insert(out.end(), date.begin(), date.end());
      continue;
    }
    // The length must fit one byte, so a 300-byte text keeps its first 255.
    const std::size_t length = std::min<std::size_t>(text->size(), 255);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(length));
  }
  return out;
}

}  // namespace velmora
