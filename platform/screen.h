#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace velmora {

// One colour of a screen palette: intensities 0-255 and the screen's own flag byte, which
// is carried along unchanged.
struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;

  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

inline constexpr int kScreenPaletteSize = 256;
using PaletteEntries = std::array<PaletteEntry, kScreenPaletteSize>;

// A logical palette made by a screen: the 256 slots the player fills with the stream's
// colours. The renderer hands it back to the screen when it draws a frame.
class LogicalPalette {
 public:
  virtual ~LogicalPalette() = default;
  virtual void SetEntry(std::uint8_t slot, PaletteEntry entry) = 0;
  virtual const PaletteEntries& entries() const = 0;
};

// What the video layer needs to know about the screen frames are shown on: its depth,
// whether it draws through a hardware palette and, if so, that palette's colours.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual int BitsPerPixel() const = 0;
  virtual bool HasHardwarePalette() const = 0;
  // The 256 entries of the hardware palette as they are now, flags included.
  virtual PaletteEntries SystemPalette() const = 0;
  // A new logical palette holding `entries`; none when it cannot be made (out of memory,
  // or a screen without a hardware palette).
  virtual std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries& entries) = 0;
};

}  // namespace velmora
