#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "container/records.h"

namespace velmora {

// The 32 text slots of a file's metadata. Each slot owns a copy of its text (at most 255
// bytes, as a one-byte length allows) in storage of its own, so filling the table never
// allocates and cannot run out of memory.
class MetadataTable {
 public:
  static constexpr std::size_t kMaxTextLength = 255;

  // The text of a slot up to its first NUL, as it is shown; empty for an empty slot or a slot
  // number outside 0-31. The bytes are Windows-1252.
  std::string_view Text(int slot) const;
  // Stores up to 255 bytes as the text of a slot (NULs included).
  void Set(int slot, std::span<const std::uint8_t> bytes);
  void Clear(int slot);
  void Clear();

 private:
  struct Slot {
    std::uint8_t length = 0;
    std::array<char, kMaxTextLength> bytes{};
  };
  std::array<Slot, kMetadataSlots> slots_{};
};

// Reads a metadata payload of the given sub-kind (the chunk's object number). A payload shorter
// than the 14-byte record is refused (false, table untouched). For sub-kind 255 the texts then
// replace the whole table: slot 31 down to 0, a slot whose mask bit is clear becomes empty. A
// text that runs past the end of the payload keeps the bytes that are there and the slots after
// it stay empty; the chunk still counts as read. Other sub-kinds leave the table alone.
bool ParseMetadata(std::uint8_t sub_kind, std::span<const std::uint8_t> payload,
                   MetadataTable& table, MetadataRecord& record);

}  // namespace velmora
