#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>

#include "display/qt/qt_drawing_resources.h"
#include "display/video_renderer.h"

namespace velmora {

class CQuentaDoc;

// The player's one view: a black area that shows the current frame, centred or cut evenly,
// and the info bar along its bottom. It paints in two ways: when the window system asks
// (everything, on black) and when the playback loop has a frame that must reach the screen
// now (only the frame, and the info bar when its text changed).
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
  // info bar when it is on; empty without a frame.
  QSize FittingSize() const;

  // Whether frames can be written straight into the display's memory here.
  bool DirectScreenAvailable() const { return renderer_.DirectScreenAvailable(); }

  // Milliseconds from `since` to the first paint that showed a frame; -1 before it.
  std::int64_t first_picture_ms() const { return first_picture_ms_; }
  void set_start(std::chrono::steady_clock::time_point since) { start_ = since; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Road { kWindowSystem, kFrame, kInfoBar, kFrameAndInfoBar };
  void PaintNow(Road road, const QRect& area);

  CQuentaDoc& doc_;
  VideoRenderer renderer_;
  QtDrawingResources resources_;  // the frame bitmap, the strip and the font, kept
  Road road_ = Road::kWindowSystem;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t first_picture_ms_ = -1;
};

// The view of the running program, or none (the loop and the document reach it through this).
CQuentaView* CurrentView();

}  // namespace velmora
