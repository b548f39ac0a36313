/*
 * Keeps metadata texts in fixed slots and fills them from a chunk payload. ParseMetadata reads the
 * fixed record, then takes the texts through the same cursor in stored order, using Clear and Set
 * for each slot. Text returns a view into the table, so a later Set on that slot overwrites the
 * characters under it.
 */
#include "container/metadata.h"

#include <algorithm>
#include <cstring>

#include "container/byte_reader.h"

namespace velmora {
namespace {

bool IsSlot(int slot) {
  return slot >= 0 && slot < kMetadataSlots;
}

}  // namespace

std::string_view MetadataTable::Text(int slot) const {
  if (!IsSlot(slot)) return {};
  const Slot& s = slots_[static_cast<std::size_t>(slot)];
  const std::string_view stored(s.bytes.data(), s.length);
  // Without a NUL, find gives npos and substr keeps the whole text.
  return stored.substr(0, stored.find('\0'));
}

void MetadataTable::Set(int slot, std::span<const std::uint8_t> bytes) {
  if (!IsSlot(slot)) return;
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  const std::size_t length = std::min(bytes.size(), kMaxTextLength);
  if (length > 0) std::memcpy(s.bytes.data(), bytes.data(), length);
  // The clamp to 255 above makes this narrowing lossless.
  s.length = static_cast<std::uint8_t>(length);
}

void MetadataTable::Clear(int slot) {
  if (IsSlot(slot)) slots_[static_cast<std::size_t>(slot)].length = 0;
}

void MetadataTable::Clear() {
  for (Slot& s : slots_) s.length = 0;
}

bool ParseMetadata(std::uint8_t sub_kind, std::span<const std::uint8_t> payload,
                   MetadataTable& table, MetadataRecord& record) {
  if (payload.size() < kMetadataRecordSize) return false;
  ByteCursor cursor(payload);
  record.frame_count = ReadBE16(cursor);
  record.reserved32 = ReadBE32(cursor);
  record.reserved16a = ReadBE16(cursor);
  record.reserved16b = ReadBE16(cursor);
  record.slot_mask = ReadBE32(cursor);
  if (sub_kind != kMetadataWithTexts) return true;

  // One chunk replaces the whole table. Once a text runs out of payload every later read
  // comes back empty, so the slots after it stay empty.
  for (int slot = kMetadataSlots - 1; slot >= 0; --slot) {
    table.Clear(slot);
    if ((record.slot_mask & (1u << slot)) == 0) continue;
    // The date has no length byte. Mask 0xA0000000 selects slots 31 and 29: a length byte with its
    // text, then eight date bytes.
    const std::size_t length = slot == kSlotCreationDate ? kCreationDateLength : cursor.ReadU8();
    table.Set(slot, cursor.ReadBytes(length));
  }
  return true;
}

}  // namespace velmora
