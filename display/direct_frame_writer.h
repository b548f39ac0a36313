#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/drawing_context.h"

namespace velmora {

// A frame of stream indices: width x height bytes, rows width bytes apart.
struct FramePlane {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// Where the direct road puts a frame, in screen pixels: the destination the placement rule
// gives (it may reach past the screen) and the frame pixel its top left shows.
struct DirectPlacement {
  Rect destination;
  int source_x = 0;
  int source_y = 0;
  bool zoom = false;
};

// What a direct write does: the placement, its extent cut to what the frame holds from the
// source offset on (and to an even extent with zoom, whose blocks are 2 x 2), and the part of
// it inside the screen. Every pixel written is one the unclipped write would have written; the
// rest are left out. On a 4-bit screen a byte holds two pixels, the left one in the high
// nibble: a write starts at the byte of its left pixel, so a destination at an odd x starts
// one pixel further left, and only bytes whose two pixels are both on the screen are written.
struct DirectSpan {
  Rect destination;  // the unclipped destination, extents as written
  int source_x = 0;  // the frame pixel the destination's top left shows
  int source_y = 0;
  bool zoom = false;
  Rect screen;                  // the destination inside the screen
  std::int32_t first_byte = 0;  // the bytes of each row written, from the row's start
  std::int32_t end_byte = 0;
  bool empty() const { return screen.empty() || end_byte <= first_byte; }
};
DirectSpan ClipDirectPlacement(const DirectPlacement& placement, int bits_per_pixel,
                               int screen_width, int screen_height, const FramePlane& frame);

// The display memory a span writes: `first` is byte span.first_byte of screen row
// span.screen.top, and each row starts `stride` bytes after the previous.
struct DisplayRows {
  std::uint8_t* first = nullptr;
  std::int32_t stride = 0;
};

// Each converts each shown source pixel once through its table: RGB565 words, palette slots,
// or 4-bit grey levels (the high nibble of each table byte).
using DirectTable16 = std::array<std::uint16_t, 256>;
using DirectTable8 = std::array<std::uint8_t, 256>;
void WriteFrame16(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                  const DirectTable16& values);
void WriteFrame8(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                 const DirectTable8& values);
void WriteFrame4(const FramePlane& frame, const DirectSpan& span, const DisplayRows& rows,
                 const DirectTable8& greens);

}  // namespace velmora
