/*
 * Computes which part of a frame is shown and where, treating width and height as two independent
 * runs of PlaceSpan and joining the results into rectangles.
 */
#include "display/frame_placement.h"

namespace velmora {
namespace {

struct Span {
  int destination_start = 0;
  int destination_extent = 0;
  int source_start = 0;
};

// One direction: `shown` is the frame's extent after zoom.
Span PlaceSpan(int area, int shown, bool zoom) {
  if (area < shown) {
    int source_start = (shown - area) >> 1;
    // The cut was measured in destination pixels, and with zoom each source pixel covers two. An
    // area of 176 and a frame of 160 doubled to 320 cut 72, so the source starts at 36 and, being
    // 88 long, leaves 36 at the far end.
    if (zoom) source_start >>= 1;
    return {0, area, source_start};
  }
  return {(area - shown) >> 1, shown, 0};
}

}  // namespace

FramePlacement PlaceFrame(int area_width, int area_height, int frame_width, int frame_height,
                          bool zoom) {
  const int factor = zoom ? 2 : 1;
  const Span across = PlaceSpan(area_width, factor * frame_width, zoom);
  const Span down = PlaceSpan(area_height, factor * frame_height, zoom);
  FramePlacement placement;
  placement.destination = {across.destination_start, down.destination_start,
                           across.destination_start + across.destination_extent,
                           down.destination_start + down.destination_extent};
  const int source_width = zoom ? across.destination_extent >> 1 : across.destination_extent;
  const int source_height = zoom ? down.destination_extent >> 1 : down.destination_extent;
  placement.source = {across.source_start, down.source_start, across.source_start + source_width,
                      down.source_start + source_height};
  return placement;
}

}  // namespace velmora
