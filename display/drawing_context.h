#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen.h"
#include "video/bitmap_info.h"

namespace velmora {

// A rectangle of pixels: left and top inside, right and bottom just outside.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;
inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;

// The colour table of an 8-bit frame bitmap, in the layout the palette keeps it.
using ColourTable = std::array<ColourEntry, kColourTableSize>;

// The 8-bit bitmap a frame is copied into before it is drawn: one colour-table index per
// pixel, rows top to bottom, each row `pitch` bytes after the previous one, where `pitch` is
// the width rounded up to a multiple of 4.
struct FrameBitmap {
  std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// The two pictures the info bar shows at its right end.
enum class InfoBarIcon {
  kSound,   // a speaker with sound waves: the file has sound
  kSilent,  // a speaker with a cross: it has none
};

// The off-screen strip the info bar is composed in. Coordinates are the strip's own, (0, 0)
// at its top left; everything is clipped to the strip.
class StripCanvas {
 public:
  virtual ~StripCanvas() = default;

  // The outline of `area` in `pen` (its outermost ring of pixels), the inside filled with
  // `brush`. An empty rectangle draws nothing.
  virtual void Rectangle(const Rect& area, Rgb pen, Rgb brush) = 0;
  // A one-pixel line from `from_x, from_y` towards `to_x, to_y`; the end point itself is not
  // drawn.
  virtual void Line(int from_x, int from_y, int to_x, int to_y, Rgb pen) = 0;
  // The raised-edge frame: the top and left edges in `top_left`, the right and bottom edges
  // in `bottom_right`, which also take the two corners they share with the others.
  virtual void Draw3dRect(const Rect& area, Rgb top_left, Rgb bottom_right) = 0;
  // One of the info bar's 18 x 18 pictures with its top left at `x, y`, copied as it is.
  virtual void DrawIcon(InfoBarIcon icon, int x, int y) = 0;

  // Text in the info-bar font: the width of `text` (UTF-8) in pixels.
  virtual int TextWidth(std::string_view text) = 0;
  // One line of `text`, from the left edge of `box` and centred in its height, clipped to
  // it: glyphs in `colour` over `background` filling the text's extent.
  virtual void DrawText(std::string_view text, const Rect& box, Rgb colour, Rgb background) = 0;
};

// What presenting a frame asks of the window it is drawn into. One context stands for one
// drawing of the window (a repaint, or a frame the playback loop presents); what must survive
// from one frame to the next (the frame bitmap, the strip, the font) is kept by whoever makes
// the contexts, so that nothing is allocated per frame once the sizes are known.
class DrawingContext {
 public:
  virtual ~DrawingContext() = default;

  // The window's client area, (0, 0) at its top left, and the part of it being redrawn.
  virtual Rect ClientRect() const = 0;
  virtual Rect ClipBox() const = 0;
  // The client area in screen coordinates, where the window sits on the screen (the direct
  // road writes there). A context that knows no screen puts its window at the screen's origin.
  virtual Rect ClientRectOnScreen() const { return ClientRect(); }
  virtual void FillBlack(const Rect& area) = 0;

  // The frame bitmap for a `width` x `height` frame with this colour table, kept and grown
  // as needed: false when it cannot be had (the frame is then skipped). Its pixels are the
  // caller's to fill until the next call.
  virtual bool PrepareFrameBitmap(int width, int height, const ColourTable& colours,
                                  FrameBitmap& bitmap) = 0;
  // On a screen with a hardware palette: makes `palette` the window's and maps it onto the
  // screen, so that the bitmap's indices (palette slots) show their colours.
  virtual void SelectAndRealisePalette(const LogicalPalette& palette) = 0;
  // The frame bitmap's pixels from `source_x, source_y` into `destination`, one for one.
  virtual void CopyFrameBitmap(const Rect& destination, int source_x, int source_y) = 0;
  // The `source` part of the frame bitmap scaled into `destination`, each destination pixel
  // taking the nearest source pixel (never smoothed).
  virtual void StretchFrameBitmap(const Rect& destination, const Rect& source) = 0;

  // The strip to compose the info bar in, `width` x `height`, its old contents left as they
  // were; none when it cannot be had. Valid until CopyStrip or the next BeginStrip.
  virtual StripCanvas* BeginStrip(int width, int height) = 0;
  // The strip into the window with its top left at `x, y`, clipped to the client area.
  virtual void CopyStrip(int x, int y) = 0;

  // The same for the statistics overlay: a canvas of its own, kept apart from the strip so
  // that neither is remade when both are drawn; only its top left `width` x `height` pixels
  // are copied, with their top left at `x, y`.
  virtual StripCanvas* BeginOverlay(int width, int height) = 0;
  virtual void CopyOverlay(int x, int y, int width, int height) = 0;
};

}  // namespace velmora
