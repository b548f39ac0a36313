#pragma once

#include <memory>

#include "platform/screen.h"

namespace velmora {

// The desktop's screen: true colour, never a hardware palette. The depth is the primary
// screen's when a Qt GUI application is running, 32 bits otherwise.
class DesktopScreen final : public Screen {
 public:
  int BitsPerPixel() const override;
  bool HasHardwarePalette() const override { return false; }
  PaletteEntries SystemPalette() const override { return {}; }
  // A true-colour screen makes no palettes.
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries&) override { return nullptr; }
};

}  // namespace velmora
