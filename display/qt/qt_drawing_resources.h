#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <array>
#include <memory>
#include <vector>

#include "display/drawing_context.h"
#include "display/qt/qt_strip_canvas.h"

namespace velmora {

// What the view's QtDrawingContexts keep from one drawing to the next, so that presenting a
// frame of a known size makes no new pictures: the frame bitmap (an indexed QImage with its
// colour table), the info-bar strip with the painter that stays on it, the info-bar font and
// the two info-bar pictures. One per view; made after the QGuiApplication.
class QtDrawingResources {
 public:
  QtDrawingResources();
  ~QtDrawingResources();
  QtDrawingResources(const QtDrawingResources&) = delete;
  QtDrawingResources& operator=(const QtDrawingResources&) = delete;

  // The info-bar font: the system's sans-serif, sized so that its lines are 14 pixels high.
  const QFont& font() const { return font_; }

  // The frame bitmap for a `width` x `height` frame with this colour table; false when the
  // image cannot be made.
  bool PrepareFrame(int width, int height, const ColourTable& colours, FrameBitmap& bitmap);
  const QImage& frame() const { return frame_; }
  // The `source` part of the frame bitmap scaled into `width` x `height` renderer pixels of
  // `scale` x `scale` device pixels each, nearest pixel, in true colour at the top left of the
  // returned image (kept, and remade only to grow). Qt then copies it one for one onto the
  // device instead of converting and scaling the indexed image itself. A null image when it
  // cannot be made.
  const QImage& ScaleFrame(const Rect& source, int width, int height, int scale);

  // The strip, `width` x `height` renderer pixels of `scale` x `scale` device pixels each,
  // remade only when its size changes; none when it cannot be made.
  StripCanvas* BeginStrip(int width, int height, int scale);
  const QImage& strip() const { return strip_.image; }
  // The statistics overlay's canvas, made and kept the same way.
  StripCanvas* BeginOverlay(int width, int height, int scale);
  const QImage& overlay() const { return overlay_.image; }

 private:
  // An image with a painter that stays on it and the canvas that draws with that painter.
  struct PaintedImage {
    QImage image;
    int scale = 0;
    std::unique_ptr<QPainter> painter;  // active on the image while it exists
    QtStripCanvas canvas;
  };
  StripCanvas* Begin(PaintedImage& painted, int width, int height, int scale);

  QImage frame_;
  std::array<QRgb, kColourTableSize> colours_{};
  QImage scaled_;
  std::vector<int> columns_;  // source column of each device column
  QFont font_;
  QImage sound_icon_;
  QImage silent_icon_;
  PaintedImage strip_;
  PaintedImage overlay_;
};

}  // namespace velmora
