#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSlider;
class QToolBar;
class QWidget;

namespace velmora {

class CMainFrame;
class CQuentaApp;
class CQuentaDoc;
class CQuentaView;

inline constexpr int kCommandPreviousFrame = 57350;

// The player's ways about a file beside the handheld's transport: the seek keys (Left and Right
// 5 s, Page Up and Page Down the previous and next key frame, Home the start), the exact
// backward step (',' and the command bar's "Previous frame", repeating while held), the
// statistics overlay (I), screenshots (F12 or Ctrl+Shift+S at the frame's own size, Shift+F12
// at the size shown), the slider under the picture while the info bar is off, and the resume
// setting. Clicks on the info bar's track are the view's.
class SeekControls final : public QObject {
  Q_OBJECT

 public:
  SeekControls(CMainFrame& frame, CQuentaApp& app, CQuentaDoc& doc);

  // The view with the slider under it, for the frame's centre.
  QWidget* WrapView(CQuentaView* view);
  void AddToCommandBar(QToolBar* bar, QAction* before);
  void AddToMenu(QMenu* playback);

  // The slider's place and visibility after a frame, an open or a change of the info bar.
  void Sync();

  // The screenshot the keys take: into VELMORA_SCREENSHOT_DIR, or the user's pictures folder,
  // as <clip>-<frame>.png (with -2, -3, ... rather than over an older file). The path of the
  // last one written, for tests; empty after a failure.
  bool TakeScreenshot(bool at_shown_size);
  const QString& last_screenshot() const { return last_screenshot_; }
  QSlider* slider() const { return slider_; }

 private:
  QAction* Make(const QString& text, const QList<QKeySequence>& keys);
  void Seek(int kind, long long value);
  QString ScreenshotPath() const;

  CMainFrame& frame_;
  CQuentaApp& app_;
  CQuentaDoc& doc_;
  CQuentaView* view_ = nullptr;
  QSlider* slider_ = nullptr;
  QAction* previous_ = nullptr;
  QString last_screenshot_;
};

}  // namespace velmora
