#pragma once

#include <array>
#include <cstdint>

namespace velmora::encoder {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline int ColourDistance2(const Rgb& a, const Rgb& b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The stream palette as the encoder plans it: entries 0 to size - 1 are the colours that
// frames use. Entry 254 can never be painted (the image coding turns paint value 254 into
// index 255) and 255 is black until the stream sets it, so at most 254 colours are used.
struct Palette {
  std::array<Rgb, 256> colours{};
  int size = 0;
};

inline constexpr int kMaxPaletteColours = 254;
// What a palette-based handheld screen shows: stream indices 0-239 (the others map to one
// system colour there).
inline constexpr int kDefaultPaletteColours = 240;

}  // namespace velmora::encoder
