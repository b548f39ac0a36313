#pragma once

#include <QPainter>
#include <QRect>
#include <QSize>
#include <QTransform>

#include "display/drawing_context.h"
#include "display/qt/qt_drawing_resources.h"

namespace velmora {

// Draws the presentation with a QPainter that is active on the view (or on any paint device,
// a QImage in tests and benchmarks). The renderer's pixels are a whole number of device
// pixels each (WholePixelScale), so pictures scale by whole factors with nearest-neighbour
// pixels on any device pixel ratio. Pictures and the font that last beyond one drawing live
// in `resources`. The painter's state is restored when the context goes.
class QtDrawingContext final : public DrawingContext {
 public:
  // `size`: the view in the device's logical pixels; `update`: the part of it being redrawn
  // (in the same pixels; a null rectangle means all of it).
  QtDrawingContext(QPainter& painter, QSize size, QtDrawingResources& resources, QRect update = {});
  ~QtDrawingContext() override;
  QtDrawingContext(const QtDrawingContext&) = delete;
  QtDrawingContext& operator=(const QtDrawingContext&) = delete;

  // Device pixels per renderer pixel, in each direction.
  int scale() const { return scale_; }

  Rect ClientRect() const override { return client_; }
  Rect ClipBox() const override { return clip_; }
  void FillBlack(const Rect& area) override;
  bool PrepareFrameBitmap(int width, int height, const ColourTable& colours,
                          FrameBitmap& bitmap) override;
  // The desktop draws in true colour: there is no palette to realise.
  void SelectAndRealisePalette(const LogicalPalette&) override {}
  void CopyFrameBitmap(const Rect& destination, int source_x, int source_y) override;
  void StretchFrameBitmap(const Rect& destination, const Rect& source) override;
  StripCanvas* BeginStrip(int width, int height) override;
  void CopyStrip(int x, int y) override;
  StripCanvas* BeginOverlay(int width, int height) override;
  void CopyOverlay(int x, int y, int width, int height) override;

 private:
  QPainter& painter_;
  QtDrawingResources& resources_;
  int scale_ = 1;
  Rect client_;
  Rect clip_;
  QSize strip_size_;
  QSize overlay_size_;
  QTransform original_transform_;
  QPainter::RenderHints original_hints_;
  QPainter::CompositionMode original_mode_ = QPainter::CompositionMode_SourceOver;
  QTransform renderer_transform_;  // renderer pixels to the painter's logical pixels
  QTransform device_transform_;    // device pixels to the painter's logical pixels
};

}  // namespace velmora
