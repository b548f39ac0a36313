/*
 * Fills both ends of an in-memory hardware palette with the static colours and hands out logical
 * palettes that each own a copy of their entries.
 */
#include "platform/memory/memory_palette_screen.h"

#include <new>

namespace velmora {

const std::array<PaletteEntry, 20> kStaticScreenColours = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

MemoryPaletteScreen::MemoryPaletteScreen() {
  // Entry 9 goes to slot 9, but entry 10 to slot 246 and entry 19 to slot 255.
  for (std::size_t i = 0; i < 10; ++i) {
    system_palette_[i] = kStaticScreenColours[i];
    system_palette_[246 + i] = kStaticScreenColours[10 + i];
  }
}

std::unique_ptr<LogicalPalette> MemoryPaletteScreen::CreatePalette(const PaletteEntries& entries) {
  if (fail_palette_creation_) return nullptr;
  // With nothrow, lack of memory gives null, the same answer as the forced failure, and neither is
  // counted.
  std::unique_ptr<LogicalPalette> palette(new (std::nothrow) MemoryLogicalPalette(entries));
  if (palette) ++palettes_created_;
  return palette;
}

}  // namespace velmora
