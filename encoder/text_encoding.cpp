/*
 * Converts UTF-8 to code page 1252, one byte per character, with a question mark for what cannot
 * be decoded or has no place there. The loop decodes one sequence at a time and hands its code
 * point to the table lookup.
 */
#include "encoder/text_encoding.h"

#include <array>
#include <cstdint>

namespace velmora::encoder {
namespace {

// Code points that bytes 0x80-0x9F stand for; 0 where the code page has none.
constexpr std::array<char32_t, 32> kHighBytes = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char ToCp1252(char32_t code) {
  // Code 0 returns here, so it cannot match the table's empty places. Codes 0x80 to 0x9F do not
  // pass and end as '?'.
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (std::size_t i = 0; i < kHighBytes.size(); ++i) {
    if (kHighBytes[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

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
        // For E2 82 AC, `code` goes from 2 to 0x82 to 0x20AC, which is entry 0 of the table and so
        // byte 0x80.
        code = (code << 6) | (next & 0x3Fu);
      }
    }
    if (broken) {
      out.push_back('?');
      // Skips the lead byte alone, so a good character right after it is kept; a text cut off
      // after E2 82 gives two question marks.
      ++i;
      continue;
    }
    out.push_back(ToCp1252(code));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace velmora::encoder
