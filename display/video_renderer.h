#pragma once

#include "display/drawing_context.h"
#include "display/presentation_inputs.h"

namespace velmora {

// The presentation half of the view: shows the decoder's current frame centred (or cut
// evenly) over the view's black background, at its own size or doubled, and the info bar
// along the bottom. It keeps no pictures itself: the drawing context's maker keeps the frame
// bitmap and the strip from one frame to the next.
class VideoRenderer {
 public:
  // The info bar's height; it spans the client width.
  static constexpr int kInfoBarHeight = 24;

  // Draws the info bar when it is shown and asked for (`force_info_bar`, or the document
  // marked it dirty; the mark is cleared), then the current frame, if there is one, by the
  // bitmap road.
  void PresentFrame(DrawingContext& dc, PresentationInputs& inputs, bool force_info_bar);
  // Composes the info bar off-screen and copies it to the bottom rows: black strip, white top
  // rule, the sound or silent picture, the status text and the progress track.
  void DrawInfoBar(DrawingContext& dc, const PresentationInputs& inputs);

  // The direct road writes frames straight into the display's frame buffer while playing,
  // when the user allows it. The desktop has no frame buffer to write into, so the road is
  // never available yet and every frame takes the bitmap road.
  bool DirectScreenAvailable() const { return false; }
};

}  // namespace velmora
