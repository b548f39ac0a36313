#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/drawing_context.h"

namespace velmora {

// The memory font: every character is a cell this wide, drawn as a box (a space as nothing),
// on lines this high.
inline constexpr int kMemoryGlyphWidth = 7;
inline constexpr int kMemoryLineHeight = 14;

// The last text drawn on a canvas, and how many texts were drawn in all.
struct DrawnText {
  std::string text;
  Rect box;
  int count = 0;
};

// Drawing into 0xRRGGBB pixels held by someone else, row after row with no padding, every
// write clipped to the clip rectangle.
class PixelCanvas final : public StripCanvas {
 public:
  // The pixels to draw into from now on; the clip becomes the whole of them.
  void Attach(std::uint32_t* pixels, int width, int height);
  // Writes from now on only inside `clip` (and the pixels).
  void SetClip(const Rect& clip);

  int width() const { return width_; }
  int height() const { return height_; }
  const Rect& clip() const { return clip_; }
  // The pixel at x, y, which must lie inside the pixels.
  Rgb Pixel(int x, int y) const;
  // Row y (inside the pixels), for writers that clip for themselves.
  std::uint32_t* Row(int y) {
    return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  void Put(int x, int y, Rgb colour);
  void Fill(const Rect& area, Rgb colour);

  void Rectangle(const Rect& area, Rgb pen, Rgb brush) override;
  void Line(int from_x, int from_y, int to_x, int to_y, Rgb pen) override;
  void Draw3dRect(const Rect& area, Rgb top_left, Rgb bottom_right) override;
  void DrawIcon(InfoBarIcon icon, int x, int y) override;
  int TextWidth(std::string_view text) override;
  void DrawText(std::string_view text, const Rect& box, Rgb colour, Rgb background) override;

  const DrawnText& last_text() const { return last_text_; }

 private:
  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  Rect clip_;
  DrawnText last_text_;
};

// The overlap of two rectangles (empty when they do not meet).
Rect Intersection(const Rect& a, const Rect& b);

}  // namespace velmora
