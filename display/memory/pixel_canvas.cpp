/*
 * Draws shapes, icons and box-shaped text into a pixel buffer that the canvas does not own. The
 * drawing methods end in Fill or Put, which apply the clip rectangle, and SetClip and Attach keep
 * that rectangle inside the pixels. Attach has to come before drawing, and the buffer must stay
 * alive until the next Attach.
 */
#include "display/memory/pixel_canvas.h"

#include <algorithm>
#include <cstddef>

#include "display/info_bar_icons.h"
#include "display/line_points.h"

namespace velmora {
namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
int CharacterCount(std::string_view text) {
  int count = 0;
  for (const char byte : text) {
    // Continuation bytes have the top bits 10. The two bytes C3 A9 count as one character, because
    // only A9 matches.
    if ((static_cast<unsigned char>(byte) & 0xC0u) != 0x80u) ++count;
  }
  return count;
}

}  // namespace

Rect Intersection(const Rect& a, const Rect& b) {
  const Rect overlap{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would give edges in reverse order, and Fill would then pass
  // std::fill an end before its start.
  return overlap.empty() ? Rect{} : overlap;
}

void PixelCanvas::Attach(std::uint32_t* pixels, int width, int height) {
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  clip_ = {0, 0, width, height};
}

void PixelCanvas::SetClip(const Rect& clip) {
  // Put and Fill check against the clip alone, so it must never reach beyond the pixels.
  clip_ = Intersection(clip, {0, 0, width_, height_});
}

Rgb PixelCanvas::Pixel(int x, int y) const {
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void PixelCanvas::Put(int x, int y, Rgb colour) {
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
          static_cast<std::size_t>(x)] = colour;
}

void PixelCanvas::Fill(const Rect& area, Rgb colour) {
  const Rect inside = Intersection(area, clip_);
  for (int y = inside.top; y < inside.bottom; ++y) {
    std::uint32_t* row = pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    std::fill(row + inside.left, row + inside.right, colour);
  }
}

void PixelCanvas::Rectangle(const Rect& area, Rgb pen, Rgb brush) {
  if (area.empty()) return;
  // The brush covers the whole area first and the four edges go over it. Right and bottom are
  // exclusive, hence the `- 1` for the last column and row.
  Fill(area, brush);
  Fill({area.left, area.top, area.right, area.top + 1}, pen);
  Fill({area.left, area.bottom - 1, area.right, area.bottom}, pen);
  Fill({area.left, area.top, area.left + 1, area.bottom}, pen);
  Fill({area.right - 1, area.top, area.right, area.bottom}, pen);
}

void PixelCanvas::Line(int from_x, int from_y, int to_x, int to_y, Rgb pen) {
  // The end point is not drawn, so a line that starts and ends at the same point leaves no pixel.
  ForEachLinePoint(from_x, from_y, to_x, to_y, [&](int x, int y) { Put(x, y, pen); });
}

void PixelCanvas::Draw3dRect(const Rect& area, Rgb top_left, Rgb bottom_right) {
  const int x = area.left;
  const int y = area.top;
  // The top and left edges stop one pixel short, so the top right and bottom left corners take
  // `bottom_right`.
  Fill({x, y, area.right - 1, y + 1}, top_left);
  Fill({x, y, x + 1, area.bottom - 1}, top_left);
  Fill({area.right - 1, y, area.right, area.bottom}, bottom_right);
  Fill({x, area.bottom - 1, area.right, area.bottom}, bottom_right);
}

void PixelCanvas::DrawIcon(InfoBarIcon icon, int x, int y) {
  for (int row = 0; row < kInfoBarIconHeight; ++row) {
    for (int column = 0; column < kInfoBarIconWidth; ++column) {
      Put(x + column, y + row, InfoBarIconPixel(icon, column, row));
    }
  }
}

int PixelCanvas::TextWidth(std::string_view text) {
  return CharacterCount(text) * kMemoryGlyphWidth;
}

void PixelCanvas::DrawText(std::string_view text, const Rect& box, Rgb colour, Rgb background) {
  // Recorded before any clipping, so a text counts even when none of it is visible.
  last_text_.text.assign(text);
  last_text_.box = box;
  ++last_text_.count;

  const Rect saved = clip_;
  // Intersecting with the saved clip lets the box narrow the drawing but never widen it; the saved
  // clip is put back at the end.
  SetClip(Intersection(box, saved));
  // Centres the line in the box: a height of 18 leaves 2 pixels above. The background covers only
  // the text's own width, not the whole box.
  const int top = box.top + (box.height() - kMemoryLineHeight) / 2;
  Fill({box.left, top, box.left + TextWidth(text), top + kMemoryLineHeight}, background);
  int cell = box.left;
  for (const char byte : text) {
    // Skipping continuation bytes gives one cell per character, so the cells match TextWidth. Each
    // box is 5 x 10 pixels, which leaves a gap between neighbours.
    if ((static_cast<unsigned char>(byte) & 0xC0u) == 0x80u) continue;
    if (byte != ' ') Fill({cell + 1, top + 2, cell + kMemoryGlyphWidth - 1, top + 12}, colour);
    cell += kMemoryGlyphWidth;
  }
  clip_ = saved;
}

}  // namespace velmora
