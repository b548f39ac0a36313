/*
 * Emulates a handheld's display in a block of memory laid out like the device's frame buffer. The
 * constructor allocates the block and maps it into the address space, so bytes written through
 * that space and pixels drawn here land in the same place. Drawing turns a colour into a stored
 * value with ValueOf and stores it with PutValue; ShownColour and ShownRow go the other way. On a
 * palette screen both directions depend on shown_palette_, which RealisePalette updates without
 * touching the pixels.
 */
#include "platform/emulated/emulated_screen.h"

#include <algorithm>
#include <new>

#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

// Display memory beyond this is no handheld's.
constexpr std::uint64_t kMaxDisplayBytes = std::uint64_t{256} << 20;

std::uint32_t Red(std::uint32_t colour) {
  return (colour >> 16) & 0xFFu;
}
std::uint32_t Green(std::uint32_t colour) {
  return (colour >> 8) & 0xFFu;
}
std::uint32_t Blue(std::uint32_t colour) {
  return colour & 0xFFu;
}

std::uint32_t ColourOf(const PaletteEntry& entry) {
  return (std::uint32_t{entry.red} << 16) | (std::uint32_t{entry.green} << 8) | entry.blue;
}

// A field of `bits` bits widened to 8 by repeating its top bits.
std::uint32_t Widen(std::uint32_t field, int bits) {
  std::uint32_t value = field << (8 - bits);
  // Each pass doubles or extends the pattern: the 3-bit field 101 starts as 10100000, becomes
  // 10110100 and ends as 10110110. Zero stays 0 and a full field reaches 255.
  for (int have = bits; have < 8; have += bits) value |= value >> have;
  return value & 0xFFu;
}

}  // namespace

int BitsPerPixelOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::kGrey4:
      return 4;
    case PixelFormat::kPalette8:
    case PixelFormat::kFixed8:
      return 8;
    case PixelFormat::kRgb565:
      return 16;
  }
  return 0;
}

std::int32_t RowBytesOf(PixelFormat format, int width) {
  // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes. The product is taken in
  // 64 bits so that a large width cannot overflow it.
  return static_cast<std::int32_t>((std::int64_t{width} * BitsPerPixelOf(format) + 7) / 8);
}

EmulatedScreen::EmulatedScreen(std::string oem_info, const ScreenGeometry& geometry,
                               std::uint32_t display_address)
    : oem_info_(std::move(oem_info)), geometry_(geometry), display_address_(display_address) {
  // The twenty static colours go half to slots 0 to 9 and half to slots 246 to 255.
  for (std::size_t i = 0; i < 10; ++i) {
    hardware_palette_[i] = kStaticScreenColours[i];
    hardware_palette_[246 + i] = kStaticScreenColours[10 + i];
  }
  // Must come before the first fill below, because on a palette screen ValueOf searches these
  // colours.
  for (std::size_t i = 0; i < shown_palette_.size(); ++i) {
    shown_palette_[i] = ColourOf(hardware_palette_[i]);
  }
  // A stride of at least one full row keeps every pixel of a row inside it, which the unchecked
  // indexing in PixelValue and ShownRow relies on.
  if (geometry.width <= 0 || geometry.height <= 0 ||
      geometry.line_stride < RowBytesOf(geometry.format, geometry.width)) {
    return;
  }
  const std::uint64_t bytes = static_cast<std::uint64_t>(geometry.line_stride) *
                              static_cast<std::uint64_t>(geometry.height);
  // This limit also guarantees that the size fits the 32-bit cast below.
  if (bytes > kMaxDisplayBytes) return;
  memory_.reset(new (std::nothrow) std::uint8_t[bytes]());
  if (!memory_) return;
  const auto size = static_cast<std::uint32_t>(bytes);
  ok_ = space_.Map({display_address, size, true, {memory_.get(), size}, 0});
  // The memory is already zero, but on a palette screen black is whichever slot shows the nearest
  // colour, so it is drawn properly. Padding beyond the width stays zero.
  if (ok_) FillScreenArea({0, 0, geometry.width, geometry.height}, 0x000000);
}

// Null means either a screen without a hardware palette or a failed allocation.
std::unique_ptr<LogicalPalette> EmulatedScreen::CreatePalette(const PaletteEntries& entries) {
  if (!HasHardwarePalette()) return nullptr;
  return std::unique_ptr<LogicalPalette>(new (std::nothrow) MemoryLogicalPalette(entries));
}

std::uint8_t* EmulatedScreen::Row(int y) {
  return memory_.get() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(geometry_.line_stride);
}

std::uint32_t EmulatedScreen::NearestSlot(std::uint32_t colour) const {
  std::uint32_t best = 0;
  std::uint32_t best_distance = 0xFFFFFFFFu;
  for (std::uint32_t slot = 0; slot < 256; ++slot) {
    const std::uint32_t shown = shown_palette_[slot];
    const auto dr = static_cast<int>(Red(shown)) - static_cast<int>(Red(colour));
    const auto dg = static_cast<int>(Green(shown)) - static_cast<int>(Green(colour));
    const auto db = static_cast<int>(Blue(shown)) - static_cast<int>(Blue(colour));
    const auto distance = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
    // The strict comparison makes the lowest slot win a tie.
    if (distance < best_distance) {
      best_distance = distance;
      best = slot;
      if (distance == 0) break;
    }
  }
  return best;
}

std::uint32_t EmulatedScreen::ValueOf(std::uint32_t colour) {
  colour &= 0xFFFFFFu;
  switch (geometry_.format) {
    case PixelFormat::kGrey4:
      // Grey is taken from green alone, so pure red 0xFF0000 becomes level 0.
      return Green(colour) >> 4;
    case PixelFormat::kFixed8:
      // Three bits of red, three of green, two of blue: 0xFF8040 gives 0xE0 | 0x10 | 0x01 = 0xF1.
      return (Red(colour) & 0xE0u) | ((Green(colour) >> 3) & 0x1Cu) | (Blue(colour) >> 6);
    case PixelFormat::kRgb565:
      // The same 0xFF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
      return ((Red(colour) >> 3) << 11) | ((Green(colour) >> 2) << 5) | (Blue(colour) >> 3);
    case PixelFormat::kPalette8:
      break;
  }
  // A small cache spares the 256-slot search for repeated colours. Colours that share an entry
  // replace each other, and the stored colour is compared so that a collision never returns the
  // wrong slot.
  Match& match = matches_[(colour ^ (colour >> 7) ^ (colour >> 15)) % matches_.size()];
  if (match.colour != colour) match = {colour, NearestSlot(colour)};
  return match.slot;
}

std::uint32_t EmulatedScreen::ShownColour(std::uint32_t value) const {
  switch (geometry_.format) {
    case PixelFormat::kGrey4:
      // Multiplying repeats the level in all six hex digits: 8 gives 0x888888 and 15 gives full
      // white.
      return (value & 15u) * 0x111111u;
    case PixelFormat::kPalette8:
      return shown_palette_[value & 0xFFu];
    case PixelFormat::kFixed8:
      return (Widen((value >> 5) & 7u, 3) << 16) | (Widen((value >> 2) & 7u, 3) << 8) |
             Widen(value & 3u, 2);
    case PixelFormat::kRgb565:
      return (Widen((value >> 11) & 31u, 5) << 16) | (Widen((value >> 5) & 63u, 6) << 8) |
             Widen(value & 31u, 5);
  }
  return 0;
}

// Does no bounds check: the coordinates must be on the screen and the memory allocated.
std::uint32_t EmulatedScreen::PixelValue(int x, int y) const {
  const std::uint8_t* row =
      memory_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(geometry_.line_stride);
  const auto column = static_cast<std::size_t>(x);
  switch (geometry_.format) {
    case PixelFormat::kGrey4:
      // The even column of each pair sits in the high four bits.
      return (x & 1) == 0 ? row[column >> 1] >> 4 : row[column >> 1] & 15u;
    case PixelFormat::kPalette8:
    case PixelFormat::kFixed8:
      return row[column];
    case PixelFormat::kRgb565:
      return std::uint32_t{row[2 * column]} | (std::uint32_t{row[2 * column + 1]} << 8);
  }
  return 0;
}

void EmulatedScreen::PutValue(int x, int y, std::uint32_t value) {
  // Clipping here lets SetScreenPixel take any coordinates, and the ok_ test makes drawing do
  // nothing on a screen that failed to set up.
  if (!ok_ || x < 0 || y < 0 || x >= geometry_.width || y >= geometry_.height) return;
  std::uint8_t* row = Row(y);
  const auto column = static_cast<std::size_t>(x);
  switch (geometry_.format) {
    case PixelFormat::kGrey4: {
      std::uint8_t& pair = row[column >> 1];
      const std::uint32_t level = value & 15u;
      // Only one half of the byte changes: writing level 5 at an odd x turns 0x3A into 0x35,
      // leaving the left neighbour alone.
      pair = (x & 1) == 0 ? static_cast<std::uint8_t>((pair & 0x0Fu) | (level << 4))
                          : static_cast<std::uint8_t>((pair & 0xF0u) | level);
      return;
    }
    case PixelFormat::kPalette8:
    case PixelFormat::kFixed8:
      row[column] = static_cast<std::uint8_t>(value);
      return;
    case PixelFormat::kRgb565:
      row[2 * column] = static_cast<std::uint8_t>(value);
      row[2 * column + 1] = static_cast<std::uint8_t>(value >> 8);
      return;
  }
}

// Writes right - left colours to `out`, which must have room for them. Nothing is clipped, so the
// row and both ends must lie within the screen.
void EmulatedScreen::ShownRow(int y, int left, int right, std::uint32_t* out) const {
  const std::uint8_t* row =
      memory_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(geometry_.line_stride);
  // One loop per format: the desktop converts every row of the screen for every frame.
  switch (geometry_.format) {
    case PixelFormat::kGrey4:
      for (int x = left; x < right; ++x) {
        const std::uint8_t pair = row[static_cast<std::size_t>(x) >> 1];
        *out++ = ((x & 1) == 0 ? pair >> 4 : pair & 15u) * 0x111111u;
      }
      return;
    case PixelFormat::kPalette8: {
      const std::uint32_t* colours = shown_palette_.data();
      for (int x = left; x < right; ++x) *out++ = colours[row[x]];
      return;
    }
    case PixelFormat::kRgb565:
      for (int x = left; x < right; ++x) {
        const std::uint32_t value = std::uint32_t{row[2 * static_cast<std::size_t>(x)]} |
                                    (std::uint32_t{row[2 * static_cast<std::size_t>(x) + 1]} << 8);
        // The widening below is Widen written out for 5 and 6 bits: red 17 becomes 136 | 4 = 140.
        const std::uint32_t red = value >> 11;
        const std::uint32_t green = (value >> 5) & 63u;
        const std::uint32_t blue = value & 31u;
        *out++ = (((red << 3) | (red >> 2)) << 16) | (((green << 2) | (green >> 4)) << 8) |
                 ((blue << 3) | (blue >> 2));
      }
      return;
    case PixelFormat::kFixed8:
      for (int x = left; x < right; ++x) *out++ = ShownPixel(x, y);
      return;
  }
}

void EmulatedScreen::FillScreenArea(const ScreenArea& area, std::uint32_t colour) {
  // Converted once for the whole area, so a palette search runs at most once per fill.
  const std::uint32_t value = ValueOf(colour);
  const int top = std::max(area.top, 0);
  const int bottom = std::min(area.bottom, geometry_.height);
  const int left = std::max(area.left, 0);
  const int right = std::min(area.right, geometry_.width);
  // An area wholly off the screen leaves an empty range after clipping, and nothing is drawn.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) PutValue(x, y, value);
  }
}

void EmulatedScreen::SetScreenPixel(int x, int y, std::uint32_t colour) {
  PutValue(x, y, ValueOf(colour));
}

void EmulatedScreen::InvalidateScreenArea(const ScreenArea& area) {
  // The area is passed on unclipped; without a handler the request is dropped.
  if (invalidate_handler_) invalidate_handler_(area);
}

// Pixels keep their slot numbers, so what is already on the screen changes colour with the new
// entries.
void EmulatedScreen::RealisePalette(const LogicalPalette& palette) {
  if (!HasHardwarePalette()) return;
  const PaletteEntries& entries = palette.entries();
  bool changed = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint32_t colour = ColourOf(entries[i]);
    if (shown_palette_[i] == colour) continue;
    shown_palette_[i] = colour;
    changed = true;
  }
  hardware_palette_ = entries;
  if (!changed) return;
  ++palette_generation_;
  // Cached slots were nearest under the old colours; keeping them would make ValueOf draw with
  // outdated matches.
  matches_.fill(Match{});
}

}  // namespace velmora
