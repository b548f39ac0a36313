/*
 * Turns keys, buttons and slider moves into seek requests on the document, and brings the slider
 * and the previous-frame action back in line with the document through Sync. The constructor makes
 * the actions; WrapView creates the slider later, so Sync has to cope with there being none yet.
 * Screenshots take the frame the document's seeker is showing, and choose a file name from the
 * clip and the frame number.
 */
#include "app/qt/seek_controls.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/quenta_doc.h"
#include "app/core/resume_store.h"
#include "app/core/screenshot.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_app.h"
#include "app/qt/quenta_view.h"
#include "display/qt/velmora_icons.h"
#include "display/qt/whole_pixel_scale.h"

namespace velmora {
namespace {

constexpr long long kSeekStepMicroseconds = 5'000'000;

}  // namespace

SeekControls::SeekControls(CMainFrame& frame, CQuentaApp& app, CQuentaDoc& doc)
    : QObject(&frame), frame_(frame), app_(app), doc_(doc) {
  using Kind = SeekRequest::Kind;
  // The kind travels as an int because the header declares Seek that way; Seek casts it back. The
  // value is microseconds for kBy, and 0 for the other kinds used here.
  const auto seek = [this](QAction* action, Kind kind, long long value) {
    connect(action, &QAction::triggered, this,
            [this, kind, value] { Seek(static_cast<int>(kind), value); });
  };
  seek(Make("Back 5 seconds", {QKeySequence(Qt::Key_Left)}), Kind::kBy, -kSeekStepMicroseconds);
  seek(Make("On 5 seconds", {QKeySequence(Qt::Key_Right)}), Kind::kBy, kSeekStepMicroseconds);
  seek(Make("Previous key frame", {QKeySequence(Qt::Key_PageUp)}), Kind::kPreviousKeyFrame, 0);
  seek(Make("Next key frame", {QKeySequence(Qt::Key_PageDown)}), Kind::kNextKeyFrame, 0);
  seek(Make("Start", {QKeySequence(Qt::Key_Home)}), Kind::kFrame, 0);

  previous_ = Make("Pre&vious frame", {QKeySequence(",")});
  previous_->setData(kCommandPreviousFrame);
  previous_->setIcon(VelmoraIcon("previous"));
  previous_->setToolTip("Previous frame (,)");
  previous_->setStatusTip("Previous frame (,)");
  previous_->setAutoRepeat(true);  // holding the key or the button steps on
  seek(previous_, Kind::kStepBack, 0);

  QAction* statistics = Make("S&tatistics", {QKeySequence("I")});
  statistics->setCheckable(true);
  connect(statistics, &QAction::triggered, this, [this] { doc_.OnToggleStatistics(); });
  QAction* screenshot =
      Make("Screens&hot", {QKeySequence(Qt::Key_F12), QKeySequence("Ctrl+Shift+S")});
  connect(screenshot, &QAction::triggered, this, [this] { TakeScreenshot(false); });
  QAction* shown_size = Make("Screenshot at the shown size", {QKeySequence("Shift+F12")});
  connect(shown_size, &QAction::triggered, this, [this] { TakeScreenshot(true); });
}

QAction* SeekControls::Make(const QString& text, const QList<QKeySequence>& keys) {
  auto* made = new QAction(text, &frame_);
  made->setShortcuts(keys);
  made->setShortcutContext(Qt::WindowShortcut);
  // A shortcut responds only when its action belongs to a widget, so adding it to the frame makes
  // the keys work even for actions that are in no menu or bar.
  frame_.addAction(made);
  return made;
}

QWidget* SeekControls::WrapView(CQuentaView* view) {
  view_ = view;
  auto* centre = new QWidget(&frame_);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view, 1);
  slider_ = new QSlider(Qt::Horizontal, centre);
  slider_->setObjectName("SeekSlider");
  slider_->setRange(0, 1000);
  slider_->setFocusPolicy(Qt::NoFocus);  // the keys stay the window's
  slider_->setToolTip("Seek");
  slider_->hide();
  layout->addWidget(slider_);
  // Dragging, clicking beside the handle and the slider's keys all seek; the position is a share of
  // the file as the info bar's progress shows it.
  connect(slider_, &QSlider::actionTriggered, this, [this](int) {
    // actionTriggered comes before the slider's value is updated, so the new place is read from
    // sliderPosition(), not value(). The signal comes from user actions and not from setValue, so
    // Sync moving the slider does not seek.
    doc_.OnSeekToShare(static_cast<std::uint32_t>(slider_->sliderPosition()));
  });
  return centre;
}

void SeekControls::AddToCommandBar(QToolBar* bar, QAction* before) {
  // The bar and the menu share one action, so enabling or disabling it in Sync changes both.
  bar->insertAction(before, previous_);
}

void SeekControls::AddToMenu(QMenu* playback) {
  playback->addAction(previous_);
  QAction* resume = playback->addAction("&Resume where I stopped");
  resume->setCheckable(true);
  // Set before the connection below, so that showing the stored choice does not write it back.
  resume->setChecked(ResumeStore::Enabled(app_.settings_store()));
  connect(resume, &QAction::toggled, this,
          [this](bool on) { ResumeStore::SetEnabled(app_.settings_store(), on); });
}

void SeekControls::Sync() {
  const MediaDecoder* decoder = doc_.decoder();
  const bool open = decoder != nullptr && decoder->is_open();
  previous_->setEnabled(open);
  if (slider_ == nullptr) return;
  const bool wanted = open && !doc_.settings().show_info;
  // isVisible() is also false while the window itself is not shown. The isHidden() test keeps a
  // slider that is already set to show from being shown and laid out again on each call.
  if (slider_->isVisible() != wanted && slider_->isHidden() == wanted) {
    slider_->setVisible(wanted);
    // Lays the centre out at once instead of at the next event, so the view has its new size when
    // Sync returns.
    if (QLayout* layout = slider_->parentWidget()->layout()) layout->activate();
  }
  // While the user holds the handle, its place is theirs; moving it to the shown frame would pull
  // it from under the pointer.
  if (!wanted || slider_->isSliderDown()) return;
  const FrameSeeker* seeker = doc_.seeker();
  const std::uint32_t count = doc_.known_frame_count();
  std::uint32_t permille = 0;
  // With fewer than two known frames the division below would be by zero or by a wrapped count, so
  // the slider stays at 0.
  if (seeker != nullptr && seeker->shown_frame() != kNoFrame && count >= 2) {
    // Frames count from 0, so the last one gives 1000: of 301 frames, frame 150 gives 150 * 1000 /
    // 300 = 500. The 64-bit type matters because the product passes 32 bits after frame 4,294,967.
    const std::uint64_t shown = std::min(seeker->shown_frame(), count - 1);
    permille = static_cast<std::uint32_t>(shown * 1000 / (count - 1));
  }
  const QSignalBlocker quiet(slider_);
  slider_->setValue(static_cast<int>(permille));
}

void SeekControls::Seek(int kind, long long value) {
  doc_.OnSeek({static_cast<SeekRequest::Kind>(kind), value});
  Sync();
}

// Needs a seeker, which it uses without a check; TakeScreenshot makes sure of that first. The
// folder is created if it is missing.
QString SeekControls::ScreenshotPath() const {
  QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  const QString clip = QFileInfo(QString::fromStdString(app_.open_path())).completeBaseName();
  // Names count frames from 1: shown frame 41 of "clip" gives "clip-000042.png".
  const std::uint32_t frame = doc_.seeker()->shown_frame() + 1;
  const QString stem =
      QDir(folder).filePath(QStringLiteral("%1-%2").arg(clip).arg(frame, 6, 10, QChar('0')));
  QString path = stem + ".png";
  // Tries "-2", "-3" and on up to "-999", stopping at the first name not in use.
  for (int copy = 2; QFileInfo::exists(path) && copy < 1000; ++copy) {
    path = QStringLiteral("%1-%2.png").arg(stem).arg(copy);
  }
  return path;
}

bool SeekControls::TakeScreenshot(bool at_shown_size) {
  // Cleared first, so that every early return below leaves it empty.
  last_screenshot_.clear();
  const FrameSeeker* seeker = doc_.seeker();
  if (seeker == nullptr || doc_.decoder() == nullptr || !doc_.decoder()->is_open() ||
      seeker->shown().indices == nullptr) {
    return false;
  }
  int scale = 1;
  if (at_shown_size) {
    // Zoom, times the device pixels the view draws each pixel with.
    const qreal ratio = view_ != nullptr ? view_->devicePixelRatioF() : 1.0;
    // With zoom on and a whole-pixel scale of 2, each frame pixel becomes 4 by 4 in the file.
    scale = (doc_.settings().zoom ? 2 : 1) * WholePixelScale(ratio);
  }
  const QString path = ScreenshotPath();
  std::string error;
  if (!WriteScreenshot(seeker->shown(), scale, path.toStdString(), error)) {
    app_.ShowMessage("Can't write the screenshot " + path.toStdString() + ": " + error);
    return false;
  }
  last_screenshot_ = path;
  return true;
}

}  // namespace velmora
