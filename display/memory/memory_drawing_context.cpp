#include "display/memory/memory_drawing_context.h"

#include <climits>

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
  if (fail_frame_bitmap_ || width <= 0 || height <= 0 || width > INT_MAX - 3) return false;
  const int pitch = (width + 3) & ~3;
  if (!frame_bits_.Ensure(PixelCount(pitch, height))) return false;
  frame_ = {frame_bits_.data(), width, height, pitch};
  colours_ = colours;
  bitmap = frame_;
  return true;
}

void MemoryDrawingContext::SelectAndRealisePalette(const LogicalPalette& palette) {
  realised_palette_ = &palette;
  ++palette_realisations_;
}

Rgb MemoryDrawingContext::FramePixel(int x, int y) const {
  const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_.pitch) +
                             static_cast<std::size_t>(x);
  const ColourEntry& colour = colours_[frame_.bits[offset]];
  return (Rgb{colour.red} << 16) | (Rgb{colour.green} << 8) | Rgb{colour.blue};
}

void MemoryDrawingContext::CopyFrameBitmap(const Rect& destination, int source_x, int source_y) {
  last_blit_ = {false, destination,
                {source_x, source_y, source_x + destination.width(),
                 source_y + destination.height()}};
  ++blits_;
  const Rect inside = Intersection(destination, window_.clip());
  for (int y = inside.top; y < inside.bottom; ++y) {
    const int from_y = source_y + y - destination.top;
    if (from_y < 0 || from_y >= frame_.height) continue;
    for (int x = inside.left; x < inside.right; ++x) {
      const int from_x = source_x + x - destination.left;
      if (from_x < 0 || from_x >= frame_.width) continue;
      window_.Put(x, y, FramePixel(from_x, from_y));
    }
  }
}

void MemoryDrawingContext::StretchFrameBitmap(const Rect& destination, const Rect& source) {
  last_blit_ = {true, destination, source};
  ++blits_;
  if (destination.empty() || source.empty()) return;
  const Rect inside = Intersection(destination, window_.clip());
  // Each destination pixel takes the source pixel under its centre.
  const auto nearest = [](int offset, int destination_extent, int source_extent) {
    return static_cast<int>((2 * std::int64_t{offset} + 1) * source_extent /
                            (2 * std::int64_t{destination_extent}));
  };
  for (int y = inside.top; y < inside.bottom; ++y) {
    const int from_y =
        source.top + nearest(y - destination.top, destination.height(), source.height());
    if (from_y < 0 || from_y >= frame_.height) continue;
    for (int x = inside.left; x < inside.right; ++x) {
      const int from_x =
          source.left + nearest(x - destination.left, destination.width(), source.width());
      if (from_x < 0 || from_x >= frame_.width) continue;
      window_.Put(x, y, FramePixel(from_x, from_y));
    }
  }
}

StripCanvas* MemoryDrawingContext::BeginStrip(int width, int height) {
  if (fail_strip_ || width <= 0 || height <= 0) return nullptr;
  if (!strip_pixels_.Ensure(PixelCount(width, height))) return nullptr;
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

std::size_t MemoryDrawingContext::Rgb24Size(const Rect& area) {
  return area.empty() ? 0 : PixelCount(area.width(), area.height()) * 3;
}

bool MemoryDrawingContext::ReadRgb24(const Rect& area, std::span<std::uint8_t> rgb) const {
  const Rect client = ClientRect();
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
