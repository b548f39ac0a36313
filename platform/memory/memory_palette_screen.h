#pragma once

#include <cstdint>
#include <memory>

#include "platform/screen.h"

namespace velmora {

// A logical palette that is nothing but its 256 entries.
class MemoryLogicalPalette final : public LogicalPalette {
 public:
  explicit MemoryLogicalPalette(const PaletteEntries& entries) : entries_(entries) {}
  void SetEntry(std::uint8_t slot, PaletteEntry entry) override { entries_[slot] = entry; }
  const PaletteEntries& entries() const override { return entries_; }

 private:
  PaletteEntries entries_;
};

// An 8-bit screen with a hardware palette, held in memory: the 20 static colours sit in
// slots 0-9 and 246-255, the slots between are black until someone sets them. Tests can
// turn it into another kind of screen and make palette creation fail.
class MemoryPaletteScreen final : public Screen {
 public:
  MemoryPaletteScreen();

  int BitsPerPixel() const override { return bits_per_pixel_; }
  bool HasHardwarePalette() const override { return hardware_palette_; }
  PaletteEntries SystemPalette() const override { return system_palette_; }
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries& entries) override;

  void SetMode(int bits_per_pixel, bool hardware_palette) {
    bits_per_pixel_ = bits_per_pixel;
    hardware_palette_ = hardware_palette;
  }
  void SetSystemEntry(std::uint8_t slot, PaletteEntry entry) { system_palette_[slot] = entry; }
  void set_fail_palette_creation(bool fail) { fail_palette_creation_ = fail; }
  // How many logical palettes were made so far.
  int palettes_created() const { return palettes_created_; }

 private:
  int bits_per_pixel_ = 8;
  bool hardware_palette_ = true;
  bool fail_palette_creation_ = false;
  int palettes_created_ = 0;
  PaletteEntries system_palette_{};
};

// The usual static colours of an 8-bit palette screen, the first ten for slots 0-9 and the
// last ten for slots 246-255.
extern const std::array<PaletteEntry, 20> kStaticScreenColours;

}  // namespace velmora
