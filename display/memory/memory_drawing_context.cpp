/*
 * Carries out the drawing interface in plain memory, with a window canvas as the target and
 * separate strip, overlay and frame buffers copied into it. A frame goes through
 * PrepareFrameBitmap, which hands out the pixel storage and stores the colours, and then a copy or
 * stretch, which ends in DrawFrame. Strips and overlays are drawn on the canvas their Begin method
 * returns and reach the window only through the matching Copy method. The window's clip box limits
 * all of these copies, and ReadRgb24 reads the result back.
 */
#include "display/memory/memory_drawing_context.h"

#include <algorithm>
#include <climits>

#include "display/nearest_pixel.h"

namespace velmora {
namespace {

std::size_t PixelCount(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

MemoryDrawingContext::MemoryDrawingContext(int width, int height, Rgb background) {
  SetClientSize(width, height, background);
}

bool MemoryDrawingContext::SetClientSize(int width, int height, Rgb background) {
  // The sizes are tested first, so a negative one never reaches PixelCount, where the cast would
  // make it huge. On failure the 0 x 0 canvas has an empty clip, which drops later drawing. A zero
  // size still counts as success.
  if (width <= 0 || height <= 0 || !window_pixels_.Ensure(PixelCount(width, height))) {
    window_.Attach(window_pixels_.data(), 0, 0);
    return width == 0 || height == 0;
  }
  window_.Attach(window_pixels_.data(), width, height);
  window_.Fill(ClientRect(), background);
  return true;
}

bool MemoryDrawingContext::PrepareFrameBitmap(int width, int height, const ColourTable& colours,
                                              FrameBitmap& bitmap) {
  // The upper limit keeps `width + 3` below from overflowing an int.
  if (fail_frame_bitmap_ || width <= 0 || height <= 0 || width > INT_MAX - 3) return false;
  // Rows are padded to a multiple of 4 bytes: a width of 18 gives a pitch of 20, and 20 stays 20.
  const int pitch = (width + 3) & ~3;
  if (!frame_bits_.Ensure(PixelCount(pitch, height))) return false;
  // The context owns these bytes. Preparing a larger bitmap later may replace the storage, after
  // which a `bits` pointer handed out earlier is no longer valid.
  frame_ = {frame_bits_.data(), width, height, pitch};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours_[i] = (Rgb{colours[i].red} << 16) | (Rgb{colours[i].green} << 8) | colours[i].blue;
  }
  bitmap = frame_;
  return true;
}

void MemoryDrawingContext::SelectAndRealisePalette(const LogicalPalette& palette) {
  // Only the address is kept, so the palette must outlive any use of realised_palette(). The
  // colours drawn come from PrepareFrameBitmap, not from here.
  realised_palette_ = &palette;
  ++palette_realisations_;
}

void MemoryDrawingContext::CopyFrameBitmap(const Rect& destination, int source_x, int source_y) {
  // The source is given the destination's size, which makes the scaling in DrawFrame one to one.
  // The blit is recorded even if DrawFrame then draws nothing.
  last_blit_ = {
      false,
      destination,
      {source_x, source_y, source_x + destination.width(), source_y + destination.height()}};
  ++blits_;
  DrawFrame(destination, last_blit_.source);
}

void MemoryDrawingContext::StretchFrameBitmap(const Rect& destination, const Rect& source) {
  last_blit_ = {true, destination, source};
  ++blits_;
  DrawFrame(destination, source);
}

void MemoryDrawingContext::DrawFrame(const Rect& destination, const Rect& source) {
  if (destination.empty() || source.empty() || frame_.bits == nullptr) return;
  const Rect inside = Intersection(destination, window_.clip());
  if (inside.empty() || !columns_.Ensure(static_cast<std::size_t>(inside.width()))) return;
  // Source pixels are read only inside the bitmap.
  const auto clamp = [](int value, int limit) { return std::clamp(value, 0, limit - 1); };
  int* columns = columns_.data();
  for (int x = inside.left; x < inside.right; ++x) {
    // Offsets count from the whole destination, not from the clipped part, so a partial repaint
    // picks the same source pixels as a full one. Two source pixels over five destination pixels
    // give 0, 0, 1, 1, 1. The columns are worked out once and reused for every row.
    columns[x - inside.left] = clamp(
        source.left + NearestSource(x - destination.left, destination.width(), source.width()),
        frame_.width);
  }
  for (int y = inside.top; y < inside.bottom; ++y) {
    const int from_y = clamp(
        source.top + NearestSource(y - destination.top, destination.height(), source.height()),
        frame_.height);
    const std::uint8_t* from =
        frame_.bits + static_cast<std::size_t>(from_y) * static_cast<std::size_t>(frame_.pitch);
    // Row does no clipping; `inside` already lies within the clip box.
    std::uint32_t* to = window_.Row(y) + inside.left;
    for (int x = 0; x < inside.width(); ++x) to[x] = colours_[from[columns[x]]];
  }
}

StripCanvas* MemoryDrawingContext::BeginStrip(int width, int height) {
  if (fail_strip_ || width <= 0 || height <= 0) return nullptr;
  if (!strip_pixels_.Ensure(PixelCount(width, height))) return nullptr;
  // Attaching does not clear the pixels, so a strip can still hold what an earlier one left there.
  strip_.Attach(strip_pixels_.data(), width, height);
  return &strip_;
}

void MemoryDrawingContext::CopyStrip(int x, int y) {
  ++strips_copied_;
  for (int row = 0; row < strip_.height(); ++row) {
    for (int column = 0; column < strip_.width(); ++column) {
      window_.Put(x + column, y + row, strip_.Pixel(column, row));
    }
  }
}

StripCanvas* MemoryDrawingContext::BeginOverlay(int width, int height) {
  if (fail_strip_ || width <= 0 || height <= 0) return nullptr;
  // With an unchanged size the canvas is left alone and keeps its earlier drawing. If larger
  // storage cannot be had, the old overlay stays attached.
  if (overlay_.width() != width || overlay_.height() != height) {
    if (!overlay_pixels_.Ensure(PixelCount(width, height))) return nullptr;
    overlay_.Attach(overlay_pixels_.data(), width, height);
  }
  return &overlay_;
}

void MemoryDrawingContext::CopyOverlay(int x, int y, int width, int height) {
  ++overlays_copied_;
  // The smaller extents keep the reads inside the overlay, while Put clips the writes to the
  // window.
  for (int row = 0; row < std::min(height, overlay_.height()); ++row) {
    for (int column = 0; column < std::min(width, overlay_.width()); ++column) {
      window_.Put(x + column, y + row, overlay_.Pixel(column, row));
    }
  }
}

std::size_t MemoryDrawingContext::Rgb24Size(const Rect& area) {
  return area.empty() ? 0 : PixelCount(area.width(), area.height()) * 3;
}

bool MemoryDrawingContext::ReadRgb24(const Rect& area, std::span<std::uint8_t> rgb) const {
  const Rect client = ClientRect();
  // Everything is checked before the first byte is written, and the size test is what bounds `out`
  // below. An empty area inside the client area succeeds and writes nothing.
  if (area.left < client.left || area.top < client.top || area.right > client.right ||
      area.bottom > client.bottom || rgb.size() < Rgb24Size(area)) {
    return false;
  }
  std::size_t out = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const Rgb colour = window_.Pixel(x, y);
      rgb[out++] = static_cast<std::uint8_t>(colour >> 16);
      rgb[out++] = static_cast<std::uint8_t>(colour >> 8);
      rgb[out++] = static_cast<std::uint8_t>(colour);
    }
  }
  return true;
}

}  // namespace velmora
