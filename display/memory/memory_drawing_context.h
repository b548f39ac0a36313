#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/drawing_context.h"
#include "display/memory/grow_only_buffer.h"
#include "display/memory/pixel_canvas.h"

namespace velmora {

// A drawing context over a plain pixel buffer of a given client size, so that what the
// renderer draws can be read back exactly: by tests, and by the player's frame checksums
// (a context of exactly the frame size, read back as RGB24). Text is set in the memory font
// (kMemoryGlyphWidth per character, glyphs drawn as boxes); the info-bar pictures are drawn
// pixel for pixel. Storage only grows, so drawing the same sizes again allocates nothing.
class MemoryDrawingContext final : public DrawingContext {
 public:
  // The last copy of the frame bitmap into the window.
  struct Blit {
    bool stretched = false;
    Rect destination;
    Rect source;
  };

  // A client area of `width` x `height`, every pixel `background` to start with.
  MemoryDrawingContext(int width, int height, Rgb background = kBlack);

  // A new client size, every pixel `background`, the clip box the whole client area. False
  // when the pixels cannot be had; the client area is then empty.
  bool SetClientSize(int width, int height, Rgb background = kBlack);
  // Limits the drawing to `clip` (within the client area), as a partial repaint would.
  void SetClipBox(const Rect& clip) { window_.SetClip(clip); }

  Rect ClientRect() const override { return {0, 0, window_.width(), window_.height()}; }
  Rect ClipBox() const override { return window_.clip(); }
  void FillBlack(const Rect& area) override { window_.Fill(area, kBlack); }
  bool PrepareFrameBitmap(int width, int height, const ColourTable& colours,
                          FrameBitmap& bitmap) override;
  void SelectAndRealisePalette(const LogicalPalette& palette) override;
  void CopyFrameBitmap(const Rect& destination, int source_x, int source_y) override;
  void StretchFrameBitmap(const Rect& destination, const Rect& source) override;
  StripCanvas* BeginStrip(int width, int height) override;
  void CopyStrip(int x, int y) override;
  StripCanvas* BeginOverlay(int width, int height) override;
  void CopyOverlay(int x, int y, int width, int height) override;

  // The colour of the client pixel at x, y (inside the client area).
  Rgb Pixel(int x, int y) const { return window_.Pixel(x, y); }
  // Bytes of `area` as RGB24: 3 per pixel, rows top to bottom.
  static std::size_t Rgb24Size(const Rect& area);
  // Writes `area` (inside the client area) as RGB24 into the first Rgb24Size bytes of `rgb`;
  // false, writing nothing, when the area leaves the client area or `rgb` is too short.
  bool ReadRgb24(const Rect& area, std::span<std::uint8_t> rgb) const;

  // What was drawn, for tests.
  const Blit& last_blit() const { return last_blit_; }
  int blits() const { return blits_; }
  int strips_copied() const { return strips_copied_; }
  int overlays_copied() const { return overlays_copied_; }
  const DrawnText& last_overlay_text() const { return overlay_.last_text(); }
  const DrawnText& last_text() const { return strip_.last_text(); }
  const LogicalPalette* realised_palette() const { return realised_palette_; }
  int palette_realisations() const { return palette_realisations_; }
  int frame_bitmap_pitch() const { return frame_.pitch; }

  // Makes the frame bitmap or the strip unobtainable, as when memory runs out.
  void set_fail_frame_bitmap(bool fail) { fail_frame_bitmap_ = fail; }
  void set_fail_strip(bool fail) { fail_strip_ = fail; }

 private:
  // The `source` part of the frame bitmap scaled into `destination`.
  void DrawFrame(const Rect& destination, const Rect& source);

  GrowOnlyBuffer<std::uint32_t> window_pixels_;
  PixelCanvas window_;
  GrowOnlyBuffer<std::uint32_t> strip_pixels_;
  PixelCanvas strip_;
  GrowOnlyBuffer<std::uint32_t> overlay_pixels_;
  PixelCanvas overlay_;
  GrowOnlyBuffer<std::uint8_t> frame_bits_;
  FrameBitmap frame_;
  std::array<Rgb, kColourTableSize> colours_{};
  GrowOnlyBuffer<int> columns_;  // source column of each destination column

  Blit last_blit_;
  int blits_ = 0;
  int strips_copied_ = 0;
  int overlays_copied_ = 0;
  const LogicalPalette* realised_palette_ = nullptr;
  int palette_realisations_ = 0;
  bool fail_frame_bitmap_ = false;
  bool fail_strip_ = false;
};

}  // namespace velmora
