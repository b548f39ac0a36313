#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/display_device.h"
#include "platform/emulated/emulated_address_space.h"

namespace velmora {

// How a handheld's display memory holds its pixels.
enum class PixelFormat {
  kGrey4,     // two pixels a byte, the left one in the high nibble; 16 grey levels
  kPalette8,  // one byte a pixel: a slot of the hardware palette
  kFixed8,    // one byte a pixel: red 3, green 3, blue 2 bits, no palette to change
  kRgb565,    // one 16-bit little-endian word a pixel: red 5, green 6, blue 5 bits
};
int BitsPerPixelOf(PixelFormat format);
// Bytes one row of `width` pixels takes.
std::int32_t RowBytesOf(PixelFormat format, int width);

struct ScreenGeometry {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kRgb565;
  std::int32_t line_stride = 0;  // at least RowBytesOf(format, width)
};

// A handheld's screen held in memory: display memory of its size, depth and line stride,
// mapped into an emulated address space at `display_address`, drawn on by the system's
// graphics (the drawing contexts over it and the calls of DisplayDevice) and shown by the
// desktop through ShownColour. A grey screen takes a colour's green as its brightness; an
// 8-bit palette screen starts with the 20 static colours in slots 0-9 and 246-255, and takes
// a logical palette's 256 colours when one is realised.
class EmulatedScreen final : public DisplayDevice {
 public:
  EmulatedScreen(std::string oem_info, const ScreenGeometry& geometry,
                 std::uint32_t display_address);

  // False when the display memory could not be had or could not be mapped.
  bool ok() const { return ok_; }
  const ScreenGeometry& geometry() const { return geometry_; }
  PixelFormat format() const { return geometry_.format; }
  std::uint32_t display_address() const { return display_address_; }
  EmulatedAddressSpace& memory_map() { return space_; }

  // Screen
  int BitsPerPixel() const override { return BitsPerPixelOf(geometry_.format); }
  bool HasHardwarePalette() const override { return geometry_.format == PixelFormat::kPalette8; }
  PaletteEntries SystemPalette() const override { return hardware_palette_; }
  std::unique_ptr<LogicalPalette> CreatePalette(const PaletteEntries& entries) override;

  // DisplayDevice
  std::string OemInfo() const override { return oem_info_; }
  int ScreenWidth() const override { return geometry_.width; }
  int ScreenHeight() const override { return geometry_.height; }
  void FillScreenArea(const ScreenArea& area, std::uint32_t colour) override;
  void SetScreenPixel(int x, int y, std::uint32_t colour) override;
  void InvalidateScreenArea(const ScreenArea& area) override;
  AddressSpace& address_space() override { return space_; }

  // Who redraws an invalidated part of the screen (the window on it); none by default.
  void set_invalidate_handler(std::function<void(const ScreenArea&)> handler) {
    invalidate_handler_ = std::move(handler);
  }

  // The graphics driver's side.
  // The pixel value that shows `colour` best: its grey level, the nearest palette slot, its
  // 3-3-2 or RGB565 form.
  std::uint32_t ValueOf(std::uint32_t colour);
  // The colour a pixel value shows, as 0xRRGGBB.
  std::uint32_t ShownColour(std::uint32_t value) const;
  std::uint32_t PixelValue(int x, int y) const;
  void PutValue(int x, int y, std::uint32_t value);
  // The colour shown at x, y (inside the screen).
  std::uint32_t ShownPixel(int x, int y) const { return ShownColour(PixelValue(x, y)); }
  // Colours of row y, pixels [left, right), into `out`.
  void ShownRow(int y, int left, int right, std::uint32_t* out) const;
  // Row y of the display memory (inside the screen).
  std::uint8_t* Row(int y);

  // The hardware palette takes the logical palette's colours (an 8-bit palette screen only).
  void RealisePalette(const LogicalPalette& palette);
  const PaletteEntries& hardware_palette() const { return hardware_palette_; }
  // Changes whenever the hardware palette's colours change.
  std::uint32_t palette_generation() const { return palette_generation_; }

 private:
  std::uint32_t NearestSlot(std::uint32_t colour) const;

  std::string oem_info_;
  ScreenGeometry geometry_;
  std::uint32_t display_address_ = 0;
  std::unique_ptr<std::uint8_t[]> memory_;
  EmulatedAddressSpace space_;
  bool ok_ = false;
  PaletteEntries hardware_palette_{};
  std::array<std::uint32_t, 256> shown_palette_{};  // hardware palette as 0xRRGGBB
  std::uint32_t palette_generation_ = 0;
  // Colours recently matched to palette slots.
  struct Match {
    std::uint32_t colour = 0xFFFFFFFFu;  // no colour has the top byte set
    std::uint32_t slot = 0;
  };
  std::array<Match, 64> matches_{};
  std::function<void(const ScreenArea&)> invalidate_handler_;
};

}  // namespace velmora
