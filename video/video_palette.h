#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/screen.h"
#include "video/bitmap_info.h"

namespace velmora {

// Stream index to palette slot on a screen with a hardware palette.
using SlotMap = std::array<std::uint8_t, 256>;

// The stream palette in the form the screen needs: a bitmap header with a 256-entry colour
// table and, on an 8-bit screen with a hardware palette, a logical palette plus the map from
// stream index to palette slot. One per open file.
class VideoPalette {
 public:
  // Stream indices 0-239 go to slots 10-249; the slots around them keep the screen's static
  // colours, and indices 240-255 are shown with slot 0.
  static constexpr int kMappedIndices = 240;
  static constexpr int kFirstMappedSlot = 10;

  explicit VideoPalette(Screen& screen);
  ~VideoPalette();
  VideoPalette(const VideoPalette&) = delete;
  VideoPalette& operator=(const VideoPalette&) = delete;

  // Takes a new frame size: makes the bitmap info on the first call (false when that
  // allocation fails), checks the screen, and writes the size into the header.
  bool Prepare(int width, int height);
  // Sets one colour of the stream palette. On a palette screen indices above 239 have no
  // slot and are ignored.
  void SetEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

  // Each may be absent: the bitmap info before the first Prepare, the palette and the slot
  // map on a screen without a hardware palette.
  const BitmapInfo* bitmap_info() const { return bitmap_info_.get(); }
  const LogicalPalette* palette() const { return palette_.get(); }
  const SlotMap* slot_map() const { return slot_map_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void CheckDisplay();

  Screen& screen_;
  std::unique_ptr<LogicalPalette> palette_;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<BitmapInfo> bitmap_info_;
  std::unique_ptr<SlotMap> slot_map_;
};

}  // namespace velmora
