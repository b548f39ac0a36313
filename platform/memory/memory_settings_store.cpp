/*
 * Keeps every setting as text in one map under a joined section and name, so integers are
 * formatted on writing and parsed again on reading. SetRaw and Raw go straight to that text, past
 * the checks the other calls make.
 */
#include "platform/memory/memory_settings_store.h"

#include <utility>

namespace velmora {

// Section "Sound" and name "Volume" give "Sound/Volume"; every access must build its key here to
// find the same entry.
std::string MemorySettingsStore::Key(std::string_view section, std::string_view name) {
  std::string key(section);
  key += '/';
  key += name;
  return key;
}

std::optional<std::int32_t> MemorySettingsStore::ReadInt(std::string_view section,
                                                         std::string_view name) {
  const auto found = values_.find(Key(section, name));
  if (found == values_.end()) return std::nullopt;
  return ParseStoredInt(found->second);
}

bool MemorySettingsStore::WriteInt(std::string_view section, std::string_view name,
                                   std::int32_t value) {
  // Counts attempts, including those that fail below and leave the old value in place.
  ++writes_;
  if (fail_writes) return false;
  values_[Key(section, name)] = std::to_string(value);
  return true;
}

std::optional<std::string> MemorySettingsStore::ReadString(std::string_view section,
                                                           std::string_view name) {
  const auto found = values_.find(Key(section, name));
  // Planted text that fails the check reads as no value at all, though Raw still returns it.
  if (found == values_.end() || !IsStorableText(found->second)) return std::nullopt;
  return found->second;
}

bool MemorySettingsStore::WriteString(std::string_view section, std::string_view name,
                                      std::string_view value) {
  ++writes_;
  if (fail_writes || !IsStorableText(value)) return false;
  values_[Key(section, name)] = std::string(value);
  return true;
}

void MemorySettingsStore::SetRaw(std::string_view section, std::string_view name,
                                 std::string text) {
  // Neither counted as a write nor stopped by fail_writes.
  values_[Key(section, name)] = std::move(text);
}

std::optional<std::string> MemorySettingsStore::Raw(std::string_view section,
                                                    std::string_view name) const {
  const auto found = values_.find(Key(section, name));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

}  // namespace velmora
