#include "container/cp1252.h"

#include <array>
#include <cstdint>

namespace velmora {
namespace {

// Code points of bytes 0x80-0x9F; every other byte is the code point of its own value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The byte that stands for a code point; '?' where the code page has none. The unassigned bytes
// come back from their control characters only, never from text typed in UTF-8.
char ToCp1252(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  if (code >= 0x100) {
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
      if (kHighControls[i] == code) return static_cast<char>(0x80 + i);
    }
  }
  return '?';
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const char32_t code = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80u] : byte;
    AppendUtf8(out, code);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07u;
    } else {
      out.push_back('?');
      ++i;
      continue;
    }
    bool broken = extra > 0 && i + static_cast<std::size_t>(extra) >= text.size();
    for (int k = 1; k <= extra && !broken; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        broken = true;
      } else {
        code = (code << 6) | (next & 0x3Fu);
      }
    }
    if (broken) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(ToCp1252(code));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace velmora
