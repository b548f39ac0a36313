#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Where the player keeps its options: 32-bit numbers and short texts by section and value
// name. A missing value, or one not of the asked form, reads as none, so the caller's default
// applies.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::int32_t> ReadInt(std::string_view section, std::string_view name) = 0;
  // False when the value could not be stored; callers may ignore it.
  virtual bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) = 0;
  // A text as IsStorableText allows it; anything else reads as none and is not written.
  virtual std::optional<std::string> ReadString(std::string_view section,
                                                std::string_view name) = 0;
  virtual bool WriteString(std::string_view section, std::string_view name,
                           std::string_view value) = 0;
};

// The longest stored text: room for a long path, never an allocation a damaged file sizes.
inline constexpr std::size_t kMaxStoredTextBytes = 4096;

// A stored text is well-formed UTF-8 of at most kMaxStoredTextBytes bytes with no control
// characters (a path shown in a menu has no line breaks, and nothing past a zero is lost).
inline bool IsStorableText(std::string_view text) {
  if (text.size() > kMaxStoredTextBytes) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Sequence length and the smallest code point it may carry (no overlong forms).
    if (lead < 0xC2 || lead > 0xF4) return false;
    std::size_t length = 4;
    std::uint32_t smallest = 0x10000;
    std::uint32_t code = lead & 0x07u;
    if (lead < 0xE0) {
      length = 2;
      smallest = 0x80;
      code = lead & 0x1Fu;
    } else if (lead < 0xF0) {
      length = 3;
      smallest = 0x800;
      code = lead & 0x0Fu;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    // C1 controls are control characters too.
    if (code >= 0x80 && code < 0xA0) return false;
    i += length;
  }
  return true;
}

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
