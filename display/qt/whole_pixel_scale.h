#pragma once

#include <QSize>
#include <QtGlobal>

namespace velmora {

// Pictures are drawn at a whole number of device pixels per picture pixel, so that a frame
// stays crisp on any screen: the largest whole factor not above the device pixel ratio
// (never below 1). On a ratio of 1.5 the picture is drawn one device pixel per pixel.
inline int WholePixelScale(qreal device_pixel_ratio) {
  const int whole = static_cast<int>(device_pixel_ratio + 1e-6);
  return whole < 1 ? 1 : whole;
}

// The renderer's client size (in its own pixels) of a view `logical` in the device's logical
// pixels, and back: the logical size whose client is `client` (to fit a window to a picture).
inline QSize RendererClientSize(QSize logical, qreal device_pixel_ratio) {
  const qreal factor = device_pixel_ratio / WholePixelScale(device_pixel_ratio);
  return {qCeil(logical.width() * factor - 1e-6), qCeil(logical.height() * factor - 1e-6)};
}
inline QSize LogicalSizeForClient(QSize client, qreal device_pixel_ratio) {
  const qreal factor = WholePixelScale(device_pixel_ratio) / device_pixel_ratio;
  return {qCeil(client.width() * factor - 1e-6), qCeil(client.height() * factor - 1e-6)};
}

}  // namespace velmora
