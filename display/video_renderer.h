#pragma once

#include <cstdint>

#include "display/direct_screen.h"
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

  // The view's set-up of direct writing (while the view is made): the device is identified
  // by its table entry or the probe, and the road is available when a frame buffer was found
  // on a 4-, 16- or palette-based 8-bit screen.
  void SetUpDirectScreen(DisplayDevice& device) { direct_.SetUp(device); }
  void SetUpDirectScreen(DisplayDevice& device, const DirectScreenInfo& identified) {
    direct_.SetUp(device, identified);
  }
  void ReleaseDirectScreen() { direct_.Release(); }
  // Whether frames can be written straight into the display's frame buffer (the Options
  // dialog offers its DirectScreen box only then).
  bool DirectScreenAvailable() const { return direct_.available(); }
  const DirectScreen& direct_screen() const { return direct_; }

  // Where the progress track of the last info bar drawn lies, in client pixels: it starts at
  // `left` (the text's width plus 10) and is `width` pixels wide, from row `top` to `bottom`
  // (the bar's rows 9 to 16). Empty when the last bar had no track, or no bar was drawn.
  struct Track {
    int left = 0;
    int width = 0;
    int top = 0;
    int bottom = 0;
    bool empty() const { return width <= 0; }
    // The share of the track at client column `x`, 0 to 1000, clamped to its ends.
    std::uint32_t PermilleAt(int x) const;
  };
  const Track& track() const { return track_; }

  // Draws the info bar when it is shown and asked for (`force_info_bar`, or the document
  // marked it dirty; the mark is cleared), then the current frame, if there is one: straight
  // into the frame buffer while playing with DirectScreen on and direct writing available,
  // by the bitmap road otherwise.
  void PresentFrame(DrawingContext& dc, PresentationInputs& inputs, bool force_info_bar);
  // Composes the info bar off-screen and copies it to the bottom rows: black strip, white top
  // rule, the sound or silent picture, the status text and the progress track.
  void DrawInfoBar(DrawingContext& dc, const PresentationInputs& inputs);
  // The statistics overlay at the top left of the video area: white lines on a black box.
  void DrawStatistics(DrawingContext& dc, const PresentationInputs& inputs);

 private:
  void DrawFrame(DrawingContext& dc, const PresentationInputs& inputs, const Rect& client,
                 int reserved);

  DirectScreen direct_;
  Track track_;
  ColourTable picture_colours_{};  // of a frame from the seeker's cache
};

}  // namespace velmora
