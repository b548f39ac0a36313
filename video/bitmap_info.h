#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// The header of an 8-bit device-independent bitmap: 40 bytes, little-endian fields in the
// order the screen code expects them.
struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows are stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 8;
  std::uint32_t compression = 0;  // uncompressed RGB
  std::uint32_t size_image = 0;
  std::int32_t x_pels_per_meter = 0;
  std::int32_t y_pels_per_meter = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t colours_important = 0;
};

// One colour-table entry: blue, green, red, then a byte that is always 0.
struct ColourEntry {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;

  friend bool operator==(const ColourEntry&, const ColourEntry&) = default;
};

inline constexpr int kColourTableSize = 256;

// The header followed by the 256-entry colour table: 1064 bytes in all.
struct BitmapInfo {
  BitmapInfoHeader header;
  std::array<ColourEntry, kColourTableSize> colours{};
};

static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, planes) == 12);
static_assert(offsetof(BitmapInfoHeader, colours_important) == 36);
static_assert(sizeof(ColourEntry) == 4);
static_assert(offsetof(BitmapInfo, colours) == 40);
static_assert(sizeof(BitmapInfo) == 1064);

}  // namespace velmora
