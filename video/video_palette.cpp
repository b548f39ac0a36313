#include "video/video_palette.h"

#include <new>

namespace velmora {

VideoPalette::VideoPalette(Screen& screen) : screen_(screen) {}

VideoPalette::~VideoPalette() = default;

bool VideoPalette::Prepare(int width, int height) {
  width_ = width;
  height_ = height;
  if (!bitmap_info_) {
    // Value-initialised: the header defaults and a colour table of zeros, so that entries
    // no update has written yet are black on every run.
    bitmap_info_.reset(new (std::nothrow) BitmapInfo{});
    if (!bitmap_info_) return false;
  }
  CheckDisplay();
  bitmap_info_->header.width = width;
  bitmap_info_->header.height = -height;
  return true;
}

void VideoPalette::CheckDisplay() {
  const bool palette_screen = screen_.BitsPerPixel() == 8 && screen_.HasHardwarePalette();
  if (!palette_screen) {
    palette_.reset();
    slot_map_.reset();
    return;
  }
  // The palette is made once; a later Prepare keeps its colours.
  if (palette_) return;

  slot_map_.reset(new (std::nothrow) SlotMap{});
  if (!slot_map_) return;
  for (int index = 0; index < 256; ++index) {
    (*slot_map_)[static_cast<std::size_t>(index)] =
        static_cast<std::uint8_t>(index < kMappedIndices ? index + kFirstMappedSlot : 0);
  }

  const PaletteEntries system = screen_.SystemPalette();
  for (std::size_t i = 0; i < system.size(); ++i) {
    bitmap_info_->colours[i] = {system[i].blue, system[i].green, system[i].red, 0};
  }
  palette_ = screen_.CreatePalette(system);
  // Without a logical palette the slot map has no use: colours then go straight into the
  // colour table, as on a true-colour screen.
  if (!palette_) slot_map_.reset();
}

void VideoPalette::SetEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue) {
  if (palette_) {
    if (index >= kMappedIndices) return;
    const std::uint8_t slot = (*slot_map_)[index];
    palette_->SetEntry(slot, {red, green, blue, 0});
    if (bitmap_info_) bitmap_info_->colours[slot] = {blue, green, red, 0};
    return;
  }
  if (bitmap_info_) bitmap_info_->colours[index] = {blue, green, red, 0};
}

}  // namespace velmora
