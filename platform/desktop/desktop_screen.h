#pragma once

#include <memory>
#include <string>

#include "platform/display_device.h"

namespace velmora {

// The desktop's screen: true colour, never a hardware palette. The depth is the primary
// screen's when a Qt GUI application is running, 32 bits otherwise. Its display memory is not
// ours to look for: the address space has nothing mapped, there is no OEM string, and drawing
// outside our own windows is left undone.
class DesktopScreen final : public DisplayDevice {
 public:
  int BitsPerPixel() const override;
  bool HasHardwarePalette() const override { return false; }
  PaletteEntries SystemPalette() const override { return {}; }
  // A true-colour screen makes no palettes.
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries&) override { return nullptr; }

  std::string OemInfo() const override { return {}; }
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  void FillScreenArea(const ScreenArea&, std::uint32_t) override {}
  void SetScreenPixel(int, int, std::uint32_t) override {}
  void InvalidateScreenArea(const ScreenArea&) override {}
  AddressSpace& address_space() override { return nothing_mapped_; }

 private:
  UnmappedAddressSpace nothing_mapped_;
};

}  // namespace velmora
