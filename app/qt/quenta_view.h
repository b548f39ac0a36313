#pragma once

#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/emulated/screen_memory_drawing_context.h"
#include "display/qt/qt_drawing_resources.h"
#include "display/video_renderer.h"
#include "platform/emulated/emulated_screen.h"

namespace velmora {

class CQuentaDoc;

// The player's one view: a black area that shows the current frame, centred or cut evenly,
// and the info bar along its bottom. It paints in two ways: when the window system asks
// (everything, on black) and when the playback loop has a frame that must reach the screen
// now (only the frame, and the info bar when its text changed).
//
// On an emulated handheld (--device) the view is the handheld's window, covering its whole
// screen: everything is drawn into the emulated display memory (by the bitmap road, or
// straight into the frame buffer while playing), and the widget shows that screen's pixels
// in the desktop's colours, scaled by the largest whole factor that fits.
class CQuentaView final : public QWidget {
  Q_OBJECT

 public:
  CQuentaView(CQuentaDoc& doc, QWidget* parent);
  ~CQuentaView() override;

  // The loop's roads: drawn and on screen before these return.
  void PresentNow();
  void DrawInfoBarNow();
  void PresentWithInfoBarNow();

  // The view size that shows the whole frame of the open file at the current zoom, with the
  // info bar when it is on; empty without a frame. On an emulated handheld, its whole screen
  // at twice its size.
  QSize FittingSize() const;

  // Whether frames can be written straight into the display's frame buffer: the Options
  // dialog offers its DirectScreen box only then. Fixed for the life of the view.
  bool DirectScreenAvailable() const { return renderer_.DirectScreenAvailable(); }

  // The info bar's progress track as last drawn, in the renderer's pixels.
  const VideoRenderer::Track& track() const { return renderer_.track(); }

  // Milliseconds from `since` to the first paint that showed a frame; -1 before it.
  std::int64_t first_picture_ms() const { return first_picture_ms_; }
  void set_start(std::chrono::steady_clock::time_point since) { start_ = since; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The track is a seek bar: a press on it seeks, and so does dragging from there.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Seeks to the share of the track under `position`; false when it is not over the track
  // (unless dragging, which follows the pointer past the ends).
  bool SeekOnTrack(QPointF position, bool dragging);
  enum class Road { kWindowSystem, kFrame, kInfoBar, kFrameAndInfoBar };
  void PaintNow(Road road, const QRect& area);
  // The road into a drawing context of either kind.
  void Draw(DrawingContext& dc, PresentationInputs& inputs);
  // The emulated screen's pixels onto the widget, scaled.
  void ShowEmulatedScreen(QPainter& painter);

  CQuentaDoc& doc_;
  VideoRenderer renderer_;
  QtDrawingResources resources_;  // the frame bitmap, the strip and the font, kept
  Road road_ = Road::kWindowSystem;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t first_picture_ms_ = -1;

  // On an emulated handheld: its screen, what the contexts over it keep, the info bar's strip
  // composed in the desktop's font, and the screen as shown (kept, remade only to resize).
  EmulatedScreen* device_ = nullptr;
  ScreenMemoryResources device_resources_;
  std::unique_ptr<StripSource> device_strip_;
  QImage shown_;
  std::vector<std::uint32_t> shown_row_;
  bool dragging_track_ = false;
};

// The view of the running program, or none (the loop and the document reach it through this).
CQuentaView* CurrentView();

}  // namespace velmora
