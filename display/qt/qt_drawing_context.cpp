/*
 * Maps the renderer's whole pixels onto a painter whose device may have a fractional pixel ratio,
 * and copies pictures held by the shared resources onto it. The constructor works out the scale,
 * the client and clip rectangles and two transforms; the renderer transform stays set between
 * calls, while image copies switch to the device transform and back. Frame copies read the bitmap
 * last prepared, whereas a strip or overlay must be begun in this same context before its copy
 * draws anything.
 */
#include "display/qt/qt_drawing_context.h"

#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "display/qt/whole_pixel_scale.h"

namespace velmora {
namespace {

QRect QtRect(const Rect& area) {
  return QRect(area.left, area.top, area.width(), area.height());
}

}  // namespace

QtDrawingContext::QtDrawingContext(QPainter& painter, QSize size, QtDrawingResources& resources,
                                   QRect update)
    : painter_(painter), resources_(resources) {
  const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  scale_ = WholePixelScale(ratio);
  const QSize client = RendererClientSize(size, ratio);
  client_ = {0, 0, client.width(), client.height()};
  clip_ = client_;
  // At a ratio of 2.5 the scale is 2 and the factor 1.25, so a view of 800 x 600 logical pixels
  // has a client of 1000 x 750 and covers 2000 x 1500 device pixels.
  const qreal factor = ratio / scale_;  // renderer pixels per logical pixel
  if (!update.isNull()) {
    // Rounding outwards keeps partly touched pixels in the clip: with a factor of 1.25, an update
    // at left 3 and 5 wide covers 3.75 to 10 and becomes 3 to 10.
    const Rect wanted{static_cast<int>(std::floor(update.left() * factor)),
                      static_cast<int>(std::floor(update.top() * factor)),
                      static_cast<int>(std::ceil((update.left() + update.width()) * factor)),
                      static_cast<int>(std::ceil((update.top() + update.height()) * factor))};
    clip_ = {std::max(wanted.left, 0), std::max(wanted.top, 0),
             std::min(wanted.right, client_.right), std::min(wanted.bottom, client_.bottom)};
    // An update wholly outside the client can leave the edges crossed over, so such a result is
    // replaced by a default rectangle.
    if (clip_.empty()) clip_ = {};
  }
  // The painter's state is kept by hand rather than with save(), which allocates.
  original_transform_ = painter_.worldTransform();
  original_hints_ = painter_.renderHints();
  original_mode_ = painter_.compositionMode();
  // Qt applies the left-hand matrix first, so coordinates are scaled to logical pixels and then
  // follow the painter's own transform. At a ratio of 2.5 a renderer pixel is 0.8 logical and a
  // device pixel 0.4.
  renderer_transform_ = QTransform::fromScale(1.0 / factor, 1.0 / factor) * original_transform_;
  device_transform_ = QTransform::fromScale(1.0 / ratio, 1.0 / ratio) * original_transform_;
  painter_.setWorldTransform(renderer_transform_);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QtDrawingContext::~QtDrawingContext() {
  painter_.setWorldTransform(original_transform_);
  // This call only switches hints on; the next switches off those that were not set at the start.
  painter_.setRenderHints(original_hints_, true);
  painter_.setRenderHints(~original_hints_, false);
  painter_.setCompositionMode(original_mode_);
}

void QtDrawingContext::FillBlack(const Rect& area) {
  if (area.empty()) return;
  painter_.fillRect(QtRect(area), Qt::black);
}

bool QtDrawingContext::PrepareFrameBitmap(int width, int height, const ColourTable& colours,
                                          FrameBitmap& bitmap) {
  return resources_.PrepareFrame(width, height, colours, bitmap);
}

// The source gets the destination's size, so the stretch runs at one source pixel per renderer
// pixel.
void QtDrawingContext::CopyFrameBitmap(const Rect& destination, int source_x, int source_y) {
  StretchFrameBitmap(destination, {source_x, source_y, source_x + destination.width(),
                                   source_y + destination.height()});
}

void QtDrawingContext::StretchFrameBitmap(const Rect& destination, const Rect& source) {
  if (destination.empty() || source.empty()) return;
  const QImage& scaled =
      resources_.ScaleFrame(source, destination.width(), destination.height(), scale_);
  if (scaled.isNull()) return;
  // Device pixel for device pixel.
  painter_.setWorldTransform(device_transform_);
  // The kept image may be larger than this picture, since it only grows, so the source rectangle
  // picks out the part just written.
  painter_.drawImage(QPoint(destination.left * scale_, destination.top * scale_), scaled,
                     QRect(0, 0, destination.width() * scale_, destination.height() * scale_));
  painter_.setWorldTransform(renderer_transform_);
}

StripCanvas* QtDrawingContext::BeginStrip(int width, int height) {
  StripCanvas* strip = resources_.BeginStrip(width, height, scale_);
  // An empty size records a failed start and makes CopyStrip do nothing, so a strip kept from an
  // earlier drawing is not shown in its place.
  strip_size_ = strip != nullptr ? QSize(width, height) : QSize();
  return strip;
}

void QtDrawingContext::CopyStrip(int x, int y) {
  if (strip_size_.isEmpty()) return;
  // The strip is already in device pixels.
  painter_.setWorldTransform(device_transform_);
  painter_.drawImage(QPoint(x * scale_, y * scale_), resources_.strip());
  painter_.setWorldTransform(renderer_transform_);
}

StripCanvas* QtDrawingContext::BeginOverlay(int width, int height) {
  StripCanvas* overlay = resources_.BeginOverlay(width, height, scale_);
  overlay_size_ = overlay != nullptr ? QSize(width, height) : QSize();
  return overlay;
}

void QtDrawingContext::CopyOverlay(int x, int y, int width, int height) {
  if (overlay_size_.isEmpty()) return;
  // Limiting the copy to the begun size keeps the read inside the image: 320 x 50 asked of a 300 x
  // 100 overlay copies 300 x 50.
  const int copied_width = std::min(width, overlay_size_.width());
  const int copied_height = std::min(height, overlay_size_.height());
  if (copied_width <= 0 || copied_height <= 0) return;
  painter_.setWorldTransform(device_transform_);
  painter_.drawImage(QPoint(x * scale_, y * scale_), resources_.overlay(),
                     QRect(0, 0, copied_width * scale_, copied_height * scale_));
  painter_.setWorldTransform(renderer_transform_);
}

}  // namespace velmora
