#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

// Appends chunks to a growing .vlm byte image: short form, long form, marker form.
class ChunkWriter {
 public:
  // Short form when the length fits below the 0xFFFF escape, long form otherwise.
  void Chunk(std::uint8_t type, std::span<const std::uint8_t> payload,
             std::uint8_t object_number = 0, std::uint16_t reserved = 0);
  // Always the 10-byte long form, whatever the length.
  void LongChunk(std::uint8_t type, std::span<const std::uint8_t> payload,
                 std::uint8_t object_number = 0, std::uint16_t reserved = 0);
  // A type-12 marker: the value sits where a length would, no payload follows.
  void Marker(std::uint16_t value, std::uint8_t object_number = 0, std::uint16_t reserved = 0);
  // A header that announces `length` bytes, without the payload (for damaged-file fixtures).
  void HeaderOnly(std::uint8_t type, std::uint32_t length, std::uint8_t object_number = 0);
  void Raw(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take();
  // Empties the image but keeps its storage, for a writer that serves many chunks.
  void Clear() { bytes_.clear(); }

 private:
  void PutHeader(std::uint8_t type, std::uint8_t object_number, std::uint16_t reserved,
                 std::uint32_t length, bool long_form);
  std::vector<std::uint8_t> bytes_;
};

// Appends big-endian integers to a byte vector.
void AppendBE16(std::vector<std::uint8_t>& out, std::uint16_t value);
void AppendBE32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace velmora
