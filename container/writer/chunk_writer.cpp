/*
 * Builds a chunk stream in memory by appending to one byte vector. Chunk, LongChunk and HeaderOnly
 * share PutHeader for the type, object number, reserved field and length, and the first two then
 * add the payload through Raw. Marker writes its own six bytes, with its value in the place of a
 * length. Take hands over the image and leaves the writer empty.
 */
#include "container/writer/chunk_writer.h"

#include <utility>

#include "container/records.h"

namespace velmora {

void AppendBE16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void AppendBE32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendBE16(out, static_cast<std::uint16_t>(value >> 16));
  AppendBE16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

void ChunkWriter::PutHeader(std::uint8_t type, std::uint8_t object_number, std::uint16_t reserved,
                            std::uint32_t length, bool long_form) {
  bytes_.push_back(type);
  bytes_.push_back(object_number);
  AppendBE16(bytes_, reserved);
  if (long_form) {
    AppendBE16(bytes_, kLongLengthEscape);
    AppendBE32(bytes_, length);
  } else {
    // The cast loses nothing, as callers choose the long form from 0xFFFF up.
    AppendBE16(bytes_, static_cast<std::uint16_t>(length));
  }
}

void ChunkWriter::Chunk(std::uint8_t type, std::span<const std::uint8_t> payload,
                        std::uint8_t object_number, std::uint16_t reserved) {
  // A length of exactly 65535 must also go long, or its short field would read as the escape;
  // 65534 is the longest short payload.
  const bool long_form = payload.size() >= kLongLengthEscape;
  PutHeader(type, object_number, reserved, static_cast<std::uint32_t>(payload.size()), long_form);
  Raw(payload);
}

void ChunkWriter::LongChunk(std::uint8_t type, std::span<const std::uint8_t> payload,
                            std::uint8_t object_number, std::uint16_t reserved) {
  PutHeader(type, object_number, reserved, static_cast<std::uint32_t>(payload.size()), true);
  Raw(payload);
}

void ChunkWriter::Marker(std::uint16_t value, std::uint8_t object_number, std::uint16_t reserved) {
  bytes_.push_back(ChunkMarker);
  bytes_.push_back(object_number);
  AppendBE16(bytes_, reserved);
  // A value of 0xFFFF is written as it is, with no escape.
  AppendBE16(bytes_, value);
}

void ChunkWriter::HeaderOnly(std::uint8_t type, std::uint32_t length, std::uint8_t object_number) {
  PutHeader(type, object_number, 0, length, length >= kLongLengthEscape);
}

void ChunkWriter::Raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> ChunkWriter::Take() {
  return std::exchange(bytes_, {});
}

}  // namespace velmora
