/*
 * Draws a window's contents into an emulated screen's pixel memory. ScreenMemoryResources holds
 * the buffers and the cached colour mapping that outlive a single drawing, while a
 * ScreenMemoryDrawingContext supplies the window position and clip for one. Callers work in client
 * coordinates; Drawable limits each area, and on_screen_ then shifts it to the screen. A frame
 * must be prepared and filled before it is copied or stretched, and a strip or overlay must be
 * begun on the same context that copies it, because the context remembers its size.
 */
#include "display/emulated/screen_memory_drawing_context.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "display/nearest_pixel.h"

namespace velmora {
namespace {

// Both factors are widened first, so the product is not computed in int.
std::size_t PixelCount(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

Rgb ColourOf(const ColourEntry& entry) {
  return (Rgb{entry.red} << 16) | (Rgb{entry.green} << 8) | entry.blue;
}

Rect Moved(const Rect& area, int dx, int dy) {
  return {area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
}

}  // namespace

bool ScreenMemoryResources::PrepareFrame(int width, int height, const ColourTable& colours,
                                         FrameBitmap& bitmap) {
  // The upper limit keeps width + 3 in the next step from overflowing int.
  if (width <= 0 || height <= 0 || width > INT_MAX - 3) return false;
  // Rounds up to a multiple of 4: 241 becomes 244, and 240 stays 240.
  const int pitch = (width + 3) & ~3;
  if (!frame_bits_.Ensure(PixelCount(pitch, height))) return false;
  frame_ = {frame_bits_.data(), width, height, pitch};
  // An unchanged table keeps the mapped values, so successive frames with the same colours skip
  // the 256 lookups.
  if (colours != colours_) {
    colours_ = colours;
    values_valid_ = false;
  }
  bitmap = frame_;
  return true;
}

const std::array<std::uint32_t, 256>& ScreenMemoryResources::ScreenValues(EmulatedScreen& screen) {
  // The cache holds for one colour table, one screen and one palette generation; a change in any
  // of them remakes all 256 values.
  if (values_valid_ && values_screen_ == &screen &&
      values_generation_ == screen.palette_generation()) {
    return values_;
  }
  const bool palette = screen.format() == PixelFormat::kPalette8;
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    const Rgb colour = ColourOf(colours_[i]);
    // A colour table that is the screen's palette maps each value onto its own slot.
    if (palette && screen.ShownColour(static_cast<std::uint32_t>(i)) == colour) {
      values_[i] = static_cast<std::uint32_t>(i);
    } else {
      values_[i] = screen.ValueOf(colour);
    }
  }
  values_valid_ = true;
  values_screen_ = &screen;
  values_generation_ = screen.palette_generation();
  return values_;
}

StripCanvas* ScreenMemoryResources::BeginStrip(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // A set source decides alone: if it returns none, the memory font's strip is not tried, unlike
  // the overlay below.
  if (strip_source_ != nullptr) return strip_source_->BeginStrip(width, height);
  if (!strip_pixels_.Ensure(PixelCount(width, height))) return nullptr;
  strip_.Attach(strip_pixels_.data(), width, height);
  return &strip_;
}

// Reads through whichever source is set now, so the source must not change between BeginStrip and
// the copy.
Rgb ScreenMemoryResources::StripPixel(int x, int y) const {
  return strip_source_ != nullptr ? strip_source_->StripPixel(x, y) : strip_.Pixel(x, y);
}

StripCanvas* ScreenMemoryResources::BeginOverlay(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  if (strip_source_ != nullptr) {
    if (StripCanvas* canvas = strip_source_->BeginOverlay(width, height)) {
      // Records which canvas was handed out, since a source may decline one. OverlayPixel follows
      // this flag, so the source has to stay set until the overlay has been copied.
      overlay_from_source_ = true;
      return canvas;
    }
  }
  overlay_from_source_ = false;
  if (overlay_.width() != width || overlay_.height() != height) {
    if (!overlay_pixels_.Ensure(PixelCount(width, height))) return nullptr;
    overlay_.Attach(overlay_pixels_.data(), width, height);
  }
  return &overlay_;
}

Rgb ScreenMemoryResources::OverlayPixel(int x, int y) const {
  return overlay_from_source_ ? strip_source_->OverlayPixel(x, y) : overlay_.Pixel(x, y);
}

int* ScreenMemoryResources::Columns(int count) {
  // A count of zero or less gives null just as failed storage does, and DrawFrame draws nothing in
  // either case.
  return count > 0 && columns_.Ensure(static_cast<std::size_t>(count)) ? columns_.data() : nullptr;
}

ScreenMemoryDrawingContext::ScreenMemoryDrawingContext(EmulatedScreen& screen,
                                                       ScreenMemoryResources& resources,
                                                       const Rect& client_on_screen,
                                                       const Rect& clip)
    : screen_(screen), resources_(resources), on_screen_(client_on_screen) {
  // clip_ stays within the client area, so Drawable need not check the client bounds again.
  clip_ = clip.empty() ? ClientRect() : Intersection(clip, ClientRect());
}

Rect ScreenMemoryDrawingContext::Drawable(const Rect& area) const {
  // The screen's edges seen from the client area: a window at (-10, 20) on a 240 x 320 screen
  // gives left 10, top -20, right 250, bottom 300.
  const Rect screen{-on_screen_.left, -on_screen_.top, screen_.ScreenWidth() - on_screen_.left,
                    screen_.ScreenHeight() - on_screen_.top};
  // A screen that is not ok yields an empty rectangle, which stops the fill, frame, strip and
  // overlay paths alike.
  return screen_.ok() ? Intersection(Intersection(area, clip_), screen) : Rect{};
}

void ScreenMemoryDrawingContext::FillBlack(const Rect& area) {
  const Rect inside = Moved(Drawable(area), on_screen_.left, on_screen_.top);
  if (inside.empty()) return;
  screen_.FillScreenArea({inside.left, inside.top, inside.right, inside.bottom}, kBlack);
}

bool ScreenMemoryDrawingContext::PrepareFrameBitmap(int width, int height,
                                                    const ColourTable& colours,
                                                    FrameBitmap& bitmap) {
  return resources_.PrepareFrame(width, height, colours, bitmap);
}

void ScreenMemoryDrawingContext::SelectAndRealisePalette(const LogicalPalette& palette) {
  screen_.RealisePalette(palette);
}

void ScreenMemoryDrawingContext::CopyFrameBitmap(const Rect& destination, int source_x,
                                                 int source_y) {
  // The source gets the destination's size, so the shared scaling path maps pixels one for one.
  DrawFrame(destination,
            {source_x, source_y, source_x + destination.width(), source_y + destination.height()});
}

void ScreenMemoryDrawingContext::StretchFrameBitmap(const Rect& destination, const Rect& source) {
  DrawFrame(destination, source);
}

void ScreenMemoryDrawingContext::DrawFrame(const Rect& destination, const Rect& source) {
  const FrameBitmap& frame = resources_.frame();
  if (destination.empty() || source.empty() || frame.bits == nullptr) return;
  const Rect inside = Drawable(destination);
  int* columns = resources_.Columns(inside.width());
  if (inside.empty() || columns == nullptr) return;
  const std::array<std::uint32_t, 256>& values = resources_.ScreenValues(screen_);
  // Source pixels are read only inside the bitmap.
  const auto clamp = [](int value, int limit) { return std::clamp(value, 0, limit - 1); };
  // Source columns are worked out once and reused for every row. Offsets count from the
  // destination's own left, not the clipped one, so clipping does not shift the picture: with
  // destination.left -5, the column at x 0 uses offset 5.
  for (int x = inside.left; x < inside.right; ++x) {
    columns[x - inside.left] = clamp(
        source.left + NearestSource(x - destination.left, destination.width(), source.width()),
        frame.width);
  }
  const PixelFormat format = screen_.format();
  const int screen_left = inside.left + on_screen_.left;
  for (int y = inside.top; y < inside.bottom; ++y) {
    const int from_y = clamp(
        source.top + NearestSource(y - destination.top, destination.height(), source.height()),
        frame.height);
    const std::uint8_t* from =
        frame.bits + static_cast<std::size_t>(from_y) * static_cast<std::size_t>(frame.pitch);
    const int screen_y = y + on_screen_.top;
    std::uint8_t* row = screen_.Row(screen_y);
    const int count = inside.width();
    switch (format) {
      case PixelFormat::kRgb565: {
        std::uint8_t* to = row + 2 * static_cast<std::size_t>(screen_left);
        for (int i = 0; i < count; ++i) {
          const std::uint32_t value = values[from[columns[i]]];
          // The low byte goes first: 0xF81F is stored as 1F, then F8.
          to[2 * i] = static_cast<std::uint8_t>(value);
          to[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        break;
      }
      case PixelFormat::kPalette8:
      case PixelFormat::kFixed8: {
        std::uint8_t* to = row + screen_left;
        for (int i = 0; i < count; ++i) to[i] = static_cast<std::uint8_t>(values[from[columns[i]]]);
        break;
      }
      case PixelFormat::kGrey4:
        // Two pixels share a byte at this depth, so each goes through PutValue instead of a plain
        // byte store.
        for (int i = 0; i < count; ++i) {
          screen_.PutValue(screen_left + i, screen_y, values[from[columns[i]]]);
        }
        break;
    }
  }
}

StripCanvas* ScreenMemoryDrawingContext::BeginStrip(int width, int height) {
  StripCanvas* strip = resources_.BeginStrip(width, height);
  // A strip that could not be had counts as 0 x 0, so a later CopyStrip finds an empty area and
  // reads no pixels.
  strip_width_ = strip != nullptr ? width : 0;
  strip_height_ = strip != nullptr ? height : 0;
  return strip;
}

void ScreenMemoryDrawingContext::CopyStrip(int x, int y) {
  // Subtracting x and y in the loop turns client positions back into strip positions, which stay
  // inside the strip because the area was cut from its own rectangle.
  const Rect inside = Drawable({x, y, x + strip_width_, y + strip_height_});
  for (int row = inside.top; row < inside.bottom; ++row) {
    for (int column = inside.left; column < inside.right; ++column) {
      screen_.PutValue(column + on_screen_.left, row + on_screen_.top,
                       screen_.ValueOf(resources_.StripPixel(column - x, row - y)));
    }
  }
}

StripCanvas* ScreenMemoryDrawingContext::BeginOverlay(int width, int height) {
  StripCanvas* overlay = resources_.BeginOverlay(width, height);
  overlay_width_ = overlay != nullptr ? width : 0;
  overlay_height_ = overlay != nullptr ? height : 0;
  return overlay;
}

void ScreenMemoryDrawingContext::CopyOverlay(int x, int y, int width, int height) {
  // Taking the smaller size keeps reads inside the canvas that was begun: asking for 200 columns
  // of a 120-wide overlay copies 120.
  const Rect inside =
      Drawable({x, y, x + std::min(width, overlay_width_), y + std::min(height, overlay_height_)});
  for (int row = inside.top; row < inside.bottom; ++row) {
    for (int column = inside.left; column < inside.right; ++column) {
      screen_.PutValue(column + on_screen_.left, row + on_screen_.top,
                       screen_.ValueOf(resources_.OverlayPixel(column - x, row - y)));
    }
  }
}

}  // namespace velmora
