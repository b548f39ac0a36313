#pragma once

#include <array>
#include <cstdint>

#include "display/drawing_context.h"
#include "display/memory/grow_only_buffer.h"
#include "display/memory/pixel_canvas.h"
#include "platform/emulated/emulated_screen.h"

namespace velmora {

// Where the info bar's strip is composed when the memory font will not do (the desktop
// composes it with its own font): a canvas whose pixels can be read back as 0xRRGGBB.
class StripSource {
 public:
  virtual ~StripSource() = default;
  virtual StripCanvas* BeginStrip(int width, int height) = 0;
  virtual Rgb StripPixel(int x, int y) const = 0;
  // The statistics overlay's canvas the same way; none leaves it to the memory font.
  virtual StripCanvas* BeginOverlay(int /*width*/, int /*height*/) { return nullptr; }
  virtual Rgb OverlayPixel(int /*x*/, int /*y*/) const { return kBlack; }
};

// What the drawing contexts over an emulated screen keep from one drawing to the next: the
// frame bitmap, the strip, and the frame bitmap's values as screen pixel values (remade only
// when its colours or the screen's palette change). Storage only grows.
class ScreenMemoryResources {
 public:
  bool PrepareFrame(int width, int height, const ColourTable& colours, FrameBitmap& bitmap);
  const FrameBitmap& frame() const { return frame_; }
  // The screen value of each frame bitmap value on `screen` as it is now.
  const std::array<std::uint32_t, 256>& ScreenValues(EmulatedScreen& screen);
  // The strip in the memory font, or from the source when one is set.
  StripCanvas* BeginStrip(int width, int height);
  Rgb StripPixel(int x, int y) const;
  void set_strip_source(StripSource* source) { strip_source_ = source; }
  // The statistics overlay's canvas, from the strip's source when it has one.
  StripCanvas* BeginOverlay(int width, int height);
  Rgb OverlayPixel(int x, int y) const;
  int* Columns(int count);

 private:
  GrowOnlyBuffer<std::uint8_t> frame_bits_;
  FrameBitmap frame_;
  ColourTable colours_{};
  std::array<std::uint32_t, 256> values_{};
  bool values_valid_ = false;
  std::uint32_t values_generation_ = 0;
  const EmulatedScreen* values_screen_ = nullptr;
  GrowOnlyBuffer<std::uint32_t> strip_pixels_;
  PixelCanvas strip_;
  StripSource* strip_source_ = nullptr;
  GrowOnlyBuffer<std::uint32_t> overlay_pixels_;
  PixelCanvas overlay_;
  bool overlay_from_source_ = false;
  GrowOnlyBuffer<int> columns_;
};

// Draws into the display memory of an emulated screen, as the system's graphics draw into a
// window on it: the client area sits at `client_on_screen`, and nothing is drawn outside the
// clip box, the client area or the screen. Colours become the screen's pixel values (grey
// levels, palette slots, 3-3-2 or RGB565); the frame bitmap's values are mapped through its
// colour table onto the screen, and realising a palette gives it to the screen's hardware.
class ScreenMemoryDrawingContext final : public DrawingContext {
 public:
  // `clip` is in client coordinates; an empty one means the whole client area.
  ScreenMemoryDrawingContext(EmulatedScreen& screen, ScreenMemoryResources& resources,
                             const Rect& client_on_screen, const Rect& clip = {});

  Rect ClientRect() const override { return {0, 0, on_screen_.width(), on_screen_.height()}; }
  Rect ClipBox() const override { return clip_; }
  Rect ClientRectOnScreen() const override { return on_screen_; }
  void FillBlack(const Rect& area) override;
  bool PrepareFrameBitmap(int width, int height, const ColourTable& colours,
                          FrameBitmap& bitmap) override;
  void SelectAndRealisePalette(const LogicalPalette& palette) override;
  void CopyFrameBitmap(const Rect& destination, int source_x, int source_y) override;
  void StretchFrameBitmap(const Rect& destination, const Rect& source) override;
  StripCanvas* BeginStrip(int width, int height) override;
  void CopyStrip(int x, int y) override;
  StripCanvas* BeginOverlay(int width, int height) override;
  void CopyOverlay(int x, int y, int width, int height) override;

 private:
  // `area` (client coordinates) limited to the clip box and the screen.
  Rect Drawable(const Rect& area) const;
  void DrawFrame(const Rect& destination, const Rect& source);

  EmulatedScreen& screen_;
  ScreenMemoryResources& resources_;
  Rect on_screen_;
  Rect clip_;
  int strip_width_ = 0;
  int strip_height_ = 0;
  int overlay_width_ = 0;
  int overlay_height_ = 0;
};

}  // namespace velmora
