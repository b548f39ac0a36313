#pragma once

#include "display/drawing_context.h"

namespace velmora {

// Where a frame goes in the video area: the destination in the area's coordinates and the
// part of the frame that fills it. With zoom the source is half the destination in each
// direction (an odd destination extent loses its last source pixel).
struct FramePlacement {
  Rect destination;
  Rect source;
};

// A `frame_width` x `frame_height` frame, doubled when `zoom`, in an area of `area_width` x
// `area_height` starting at (0, 0): centred where it fits, cut evenly on both sides where it
// does not. Every halving is a shift right by one, so the figures are exact integers.
FramePlacement PlaceFrame(int area_width, int area_height, int frame_width, int frame_height,
                          bool zoom);

}  // namespace velmora
