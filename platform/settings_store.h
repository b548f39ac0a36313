#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Where the player keeps its options: 32-bit numbers by section and value name. A missing
// value, or one that is not a 32-bit number, reads as none, so the caller's default applies.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::int32_t> ReadInt(std::string_view section, std::string_view name) = 0;
  // False when the value could not be stored; callers may ignore it.
  virtual bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) = 0;
};

// A stored number as text: decimal, an optional minus sign, nothing else. Values up to
// 4294967295 are accepted and wrap as a 32-bit register value would; anything longer, wider or
// with other characters is not a number.
inline std::optional<std::int32_t> ParseStoredInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative ? value > 2147483648ULL : value > 4294967295ULL) return std::nullopt;
  const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
  return static_cast<std::int32_t>(bits);
}

}  // namespace velmora
