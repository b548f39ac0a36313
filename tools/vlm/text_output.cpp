/*
 * Turns untrusted UTF-8 into text fit for a terminal or a JSON literal. Both public functions run
 * the same loop: NextCodePoint takes one code point and moves the index, then the code point is
 * replaced, escaped or encoded again by AppendUtf8. Since the output is rebuilt from decoded
 * values, no malformed byte is copied through.
 */
#include "tools/vlm/text_output.h"

#include <cstdint>
#include <cstdio>

namespace velmora::vlm {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i` (advancing it); malformed input gives U+FFFD for one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t code;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  // The index is already past the lead byte and at most the text's size, so the subtraction cannot
  // wrap.
  if (text.size() - i < static_cast<std::size_t>(extra)) return kReplacement;
  // All continuation bytes are checked before the index moves, so a bad one is decoded again on
  // its own: E2 41 gives U+FFFD and then 'A'.
  for (int k = 0; k < extra; ++k) {
    if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) return kReplacement;
  }
  for (int k = 0; k < extra; ++k) code = (code << 6) | (byte(i++) & 0x3Fu);
  // Overlong forms, surrogates and values above U+10FFFF are rejected after the whole sequence is
  // consumed: C0 80 decodes to 0, below the minimum 0x80, and gives a single U+FFFD.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return kReplacement;
  return code;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool IsControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

}  // namespace

std::string ForTerminal(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = NextCodePoint(utf8, i);
    // Tabs and line breaks are replaced too, so the result stays on one line.
    AppendUtf8(out, IsControl(code) ? kReplacement : code);
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = NextCodePoint(utf8, i);
    if (code == '"' || code == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(code));
    } else if (IsControl(code)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
      out += escaped;
    } else {
      AppendUtf8(out, code);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace velmora::vlm
