#include "display/direct_frame_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velmora {
namespace {

std::size_t At(int row, int width) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
}

// Screen row y of the span, from the byte `first_byte` on.
std::uint8_t* RowOf(const DisplayRows& rows, const DirectSpan& span, int y) {
  return rows.first + static_cast<std::ptrdiff_t>(y - span.screen.top) * rows.stride;
}

// The frame row that screen row y shows.
const std::uint8_t* SourceRowOf(const FramePlane& frame, const DirectSpan& span, int y) {
  const int down = y - span.destination.top;
  return frame.pixels + At(span.source_y + (span.zoom ? down >> 1 : down), frame.width);
}

// With zoom, a screen row that repeats the one above it (the second row of a block, when the
// row above was written too) is a copy of it.
bool RepeatsRowAbove(const DirectSpan& span, int y) {
  return span.zoom && ((y - span.destination.top) & 1) != 0 && y > span.screen.top;
}

template <int kBytes>
void Store(std::uint8_t* to, std::uint16_t value) {
  to[0] = static_cast<std::uint8_t>(value);
  if constexpr (kBytes == 2) to[1] = static_cast<std::uint8_t>(value >> 8);
}

// 8 and 16 bits per pixel: every screen pixel of the span from its own source pixel, each
// source pixel converted once (stored twice across with zoom).
template <int kBytes, typename Table>
void WriteFrameBytes(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                     const Table& values) {
  const int left = span.screen.left;
  const int right = span.screen.right;
  const auto row_bytes = static_cast<std::size_t>(right - left) * kBytes;
  for (int y = span.screen.top; y < span.screen.bottom; ++y) {
    std::uint8_t* to = RowOf(rows, span, y);
    if (RepeatsRowAbove(span, y)) {
      std::memcpy(to, to - rows.stride, row_bytes);
      continue;
    }
    const std::uint8_t* from = SourceRowOf(frame, span, y) + span.source_x;
    const int across = left - span.destination.left;
    if (!span.zoom) {
      from += across;
      for (int x = 0; x < right - left; ++x) Store<kBytes>(to + x * kBytes, values[from[x]]);
      continue;
    }
    int x = left;
    from += across >> 1;
    if ((across & 1) != 0) {  // the right half of a block cut by the screen's left edge
      Store<kBytes>(to, values[*from++]);
      to += kBytes;
      ++x;
    }
    for (; x + 1 < right; x += 2) {
      const std::uint16_t value = values[*from++];
      Store<kBytes>(to, value);
      Store<kBytes>(to + kBytes, value);
      to += 2 * kBytes;
    }
    if (x < right) Store<kBytes>(to, values[*from]);  // a block cut by the right edge
  }
}

}  // namespace

DirectSpan ClipDirectPlacement(const DirectPlacement& placement, int bits_per_pixel,
                               int screen_width, int screen_height, const FramePlane& frame) {
  DirectSpan span;
  span.zoom = placement.zoom;
  span.source_x = placement.source_x;
  span.source_y = placement.source_y;
  const int factor = placement.zoom ? 2 : 1;
  const Rect& wanted = placement.destination;
  if (wanted.empty() || frame.pixels == nullptr || span.source_x < 0 || span.source_y < 0 ||
      span.source_x >= frame.width || span.source_y >= frame.height) {
    return span;
  }
  // Never more than the frame holds from the source offset on; whole blocks with zoom.
  int width = std::min(wanted.width(), factor * (frame.width - span.source_x));
  int height = std::min(wanted.height(), factor * (frame.height - span.source_y));
  if (placement.zoom) {
    width &= ~1;
    height &= ~1;
  }
  span.destination = {wanted.left, wanted.top, wanted.left + width, wanted.top + height};
  const Rect inside{std::max(span.destination.left, 0), std::max(span.destination.top, 0),
                    std::min(span.destination.right, screen_width),
                    std::min(span.destination.bottom, screen_height)};
  if (inside.empty()) return span;
  span.screen = inside;
  switch (bits_per_pixel) {
    case 16:
      span.first_byte = 2 * inside.left;
      span.end_byte = 2 * inside.right;
      break;
    case 8:
      span.first_byte = inside.left;
      span.end_byte = inside.right;
      break;
    case 4:
      // The bytes the whole write would fill, less those off the screen.
      span.first_byte = inside.left >> 1;
      span.end_byte = std::min((span.destination.left >> 1) + (width >> 1), screen_width >> 1);
      break;
    default:
      span.screen = {};
      break;
  }
  return span;
}

void WriteFrame16(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                  const DirectTable16& values) {
  if (!span.empty()) WriteFrameBytes<2>(frame, span, rows, values);
}

void WriteFrame8(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                 const DirectTable8& values) {
  if (!span.empty()) WriteFrameBytes<1>(frame, span, rows, values);
}

void WriteFrame4(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                 const DirectTable8& greens) {
  if (span.empty()) return;
  const int bytes = span.end_byte - span.first_byte;
  // Byte k of the whole write is byte (destination left >> 1) + k of the row; its first one
  // on the screen is this far into it.
  const int skipped = span.first_byte - (span.destination.left >> 1);
  for (int y = span.screen.top; y < span.screen.bottom; ++y) {
    std::uint8_t* to = RowOf(rows, span, y);
    if (RepeatsRowAbove(span, y)) {
      std::memcpy(to, to - rows.stride, static_cast<std::size_t>(bytes));
      continue;
    }
    const std::uint8_t* from = SourceRowOf(frame, span, y) + span.source_x;
    if (span.zoom) {
      from += skipped;
      for (int k = 0; k < bytes; ++k) {
        const std::uint8_t green = greens[from[k]];
        to[k] = static_cast<std::uint8_t>((green & 0xF0u) | (green >> 4));
      }
    } else {
      from += 2 * skipped;
      for (int k = 0; k < bytes; ++k) {
        to[k] = static_cast<std::uint8_t>((greens[from[2 * k]] & 0xF0u) |
                                          (greens[from[2 * k + 1]] >> 4));
      }
    }
  }
}

}  // namespace velmora
