#include "app/qt/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/core/commands.h"
#include "app/core/quenta_doc.h"
#include "app/qt/help_page.h"
#include "app/qt/options_dialog.h"
#include "app/qt/properties_sheet.h"
#include "app/qt/quenta_app.h"
#include "app/qt/quenta_view.h"
#include "app/qt/recent_file_menu.h"
#include "app/qt/seek_controls.h"
#include "display/qt/velmora_icons.h"
#include "engine/playback_speed.h"
#include "resources/string_table.h"

namespace velmora {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CMainFrame::CMainFrame(CQuentaApp& app, CQuentaDoc& doc) : app_(app), doc_(doc) {
  // The title stays the program's name; it never shows a file name.
  setWindowTitle(Text(strings::kFramesTitle));
  setWindowIcon(VelmoraIcon("velmora"));
  setAcceptDrops(true);
  wake_timer_ = new QTimer(this);
  wake_timer_->setSingleShot(true);
  wake_timer_->setTimerType(Qt::PreciseTimer);
  view_ = new CQuentaView(doc_, this);
  seek_controls_ = new SeekControls(*this, app_, doc_);
  setCentralWidget(seek_controls_->WrapView(view_));
  BuildActions();
  BuildMenus();
  BuildCommandBar();
  pause_image_ = VelmoraIcon("pause");
  step_image_ = VelmoraIcon("step");
  UpdateCommandUi();
  CommandStateChanged(doc_.state());
  resize(320, 320);
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::action(int command_id) const {
  for (QAction* candidate : findChildren<QAction*>()) {
    if (candidate->data().toInt() == command_id) return candidate;
  }
  return nullptr;
}

void CMainFrame::BuildActions() {
  const auto make = [this](int id, const QString& text, const QString& tip, const char* icon,
                           const QList<QKeySequence>& keys) {
    auto* made = new QAction(text, this);
    made->setData(id);
    made->setToolTip(tip);
    made->setStatusTip(tip);
    if (icon != nullptr) made->setIcon(VelmoraIcon(icon));
    made->setShortcuts(keys);
    made->setShortcutContext(Qt::WindowShortcut);
    addAction(made);
    return made;
  };
  QAction* open = make(kCommandOpen, "&Open...", "Open (Ctrl+O)", "open", {QKeySequence("Ctrl+O")});
  connect(open, &QAction::triggered, this, [this] { app_.OnFileOpen(); });
  QAction* properties = make(kCommandProperties, "&Properties...", "Properties", nullptr, {});
  properties->setEnabled(false);
  connect(properties, &QAction::triggered, this, &CMainFrame::OnProperties);
  QAction* options = make(kCommandOptions, "Op&tions...", "Options", "options", {});
  connect(options, &QAction::triggered, this, &CMainFrame::OnOptions);
  QAction* about = make(kCommandAbout, "&About...", "About", nullptr, {});
  connect(about, &QAction::triggered, this, [this] { app_.OnAppAbout(); });
  QAction* recent = make(kCommandRecentFile, "Recent File", "Open this file", nullptr, {});
  recent->setEnabled(false);
  QAction* exit = make(kCommandExit, "E&xit", "Exit the application", nullptr, {});
  connect(exit, &QAction::triggered, this, &QWidget::close);
  QAction* help = make(kCommandHelp, "&Help", "Help (F1)", nullptr, {QKeySequence(Qt::Key_F1)});
  connect(help, &QAction::triggered, this, [] { OpenHelpPage(kHelpContents); });

  QAction* play = make(kCommandPlay, "&Play", "Play (Space)", "play", {});
  connect(play, &QAction::triggered, this, [this] { RunDocumentCommand(&CQuentaDoc::OnPlay); });
  QAction* next =
      make(kCommandNextFrame, "&Next frame", "Next frame (.)", "step", {QKeySequence(".")});
  connect(next, &QAction::triggered, this,
          [this] { RunDocumentCommand(&CQuentaDoc::OnNextFrame); });
  QAction* stop = make(kCommandStop, "&Stop", "Stop (S)", "stop", {QKeySequence("S")});
  connect(stop, &QAction::triggered, this, [this] { RunDocumentCommand(&CQuentaDoc::OnStop); });
  QAction* zoom = make(kCommandZoom, "&Zoom", "Zoom (Z)", "zoom", {QKeySequence("Z")});
  zoom->setCheckable(true);
  connect(zoom, &QAction::triggered, this, [this] {
    doc_.OnZoom();
    UpdateCommandUi();
    if (!user_resized_) FitToPicture();
  });

  // Space plays, or pauses while playing.
  auto* space = new QAction(this);
  space->setShortcut(QKeySequence(Qt::Key_Space));
  addAction(space);
  connect(space, &QAction::triggered, this, &CMainFrame::OnSpaceKey);
  // Ctrl+N starts the status line again; Ctrl+S writes nothing (the player has no data of its
  // own to save, and must never write over a clip).
  auto* fresh = new QAction(this);
  fresh->setData(kCommandNew);
  fresh->setShortcut(QKeySequence("Ctrl+N"));
  addAction(fresh);
  connect(fresh, &QAction::triggered, this, [this] { doc_.OnNewDocument(); });
}

void CMainFrame::BuildMenus() {
  file_menu_ = menuBar()->addMenu("&File");
  file_menu_->addAction(action(kCommandOpen));
  file_menu_->addAction(action(kCommandProperties));
  file_menu_->addSeparator();
  file_menu_->addAction(action(kCommandOptions));
  file_menu_->addAction(action(kCommandAbout));
  file_menu_->addSeparator();
  file_menu_->addAction(action(kCommandRecentFile));
  recent_file_menu_ =
      new RecentFileMenu(*file_menu_, *action(kCommandRecentFile),
                         [this](const std::string& path) { app_.OpenRecentFile(path); });
  file_menu_->addSeparator();
  file_menu_->addAction(action(kCommandExit));

  // The desktop's own menu for what the handheld kept in its Options dialog.
  playback_menu_ = menuBar()->addMenu("&Playback");
  playback_menu_->addAction(action(kCommandPlay));
  playback_menu_->addAction(action(kCommandNextFrame));
  playback_menu_->addAction(action(kCommandStop));
  seek_controls_->AddToMenu(playback_menu_);
  playback_menu_->addSeparator();
  QMenu* speed = playback_menu_->addMenu("&Speed");
  auto* speeds = new QActionGroup(this);
  for (std::int32_t rate = kRateHalf; rate <= kRateMax; ++rate) {
    QAction* choice = speed->addAction(Text(strings::kSpeedLabels[rate]));
    choice->setCheckable(true);
    speeds->addAction(choice);
    speed_choices_.push_back(choice);
    connect(choice, &QAction::triggered, this, [this, rate = rate] {
      doc_.settings().set_rate = rate;
      StoreSetting("SetRate", rate);
    });
  }
  const auto toggle = [this](const char* label, bool PlayerSettings::*member, const char* name) {
    QAction* made = playback_menu_->addAction(label);
    made->setCheckable(true);
    option_choices_.emplace_back(made, member);
    connect(made, &QAction::triggered, this, [this, member, name](bool on) {
      doc_.settings().*member = on;
      StoreSetting(name, on ? 1 : 0);
      view_->update();
      seek_controls_->Sync();
      if (!user_resized_) FitToPicture();
    });
  };
  toggle("&Mute", &PlaybackOptions::audio_mute, "AudioMute");
  toggle("&Loop", &PlaybackOptions::loop, "Loop");
  toggle("&Autoplay", &PlayerSettings::autoplay, "Autoplay");
  toggle("&Info bar", &PlaybackOptions::show_info, "ShowInfo");
  playback_menu_->addSeparator();
  playback_menu_->addAction(action(kCommandZoom));
  SyncPlaybackMenu();
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction(action(kCommandHelp));

  // A menu that opens pauses playback, as a menu did on the handheld.
  for (QMenu* menu : {file_menu_, playback_menu_, speed, help}) {
    connect(menu, &QMenu::aboutToShow, this, [this] { doc_.PauseIfPlaying(); });
  }
}

void CMainFrame::BuildCommandBar() {
  command_bar_ = addToolBar("Command bar");
  command_bar_->setObjectName("CommandBar");
  command_bar_->setMovable(false);
  command_bar_->setIconSize(QSize(16, 16));
  command_bar_->addAction(action(kCommandOpen));
  command_bar_->addSeparator();
  command_bar_->addAction(action(kCommandPlay));
  command_bar_->addAction(action(kCommandNextFrame));
  seek_controls_->AddToCommandBar(command_bar_, action(kCommandNextFrame));
  command_bar_->addAction(action(kCommandStop));
  command_bar_->addSeparator();
  command_bar_->addAction(action(kCommandOptions));
  command_bar_->addAction(action(kCommandZoom));
}

void CMainFrame::SyncPlaybackMenu() {
  // A speed index outside the list checks no speed.
  for (std::size_t rate = 0; rate < speed_choices_.size(); ++rate) {
    speed_choices_[rate]->setChecked(doc_.settings().set_rate == static_cast<std::int32_t>(rate));
  }
  for (const auto& [choice, member] : option_choices_) choice->setChecked(doc_.settings().*member);
}

void CMainFrame::OnProperties() {
  if (doc_.state() == PlaybackState::kNone) return;
  // The sheet stands over a paused picture and shows the statistics of the run just ended.
  doc_.PauseIfPlaying();
  if (doc_.in_playback_loop()) {
    QTimer::singleShot(1, this, &CMainFrame::OnProperties);
    return;
  }
  OpenPropertiesSheet(doc_, this);
}

void CMainFrame::OnOptions() {
  // Playback stands still while the dialog is open; the choices apply from the next Play.
  doc_.PauseIfPlaying();
  if (doc_.in_playback_loop()) {
    QTimer::singleShot(1, this, &CMainFrame::OnOptions);
    return;
  }
  OpenOptionsDialog(this, doc_.settings(), app_.settings_store(), view_->DirectScreenAvailable(),
                    [this] {
                      // The new zoom and info bar show at once; the menu follows the choices.
                      view_->update();
                      UpdateCommandUi();
                      SyncPlaybackMenu();
                      if (!user_resized_) FitToPicture();
                    });
}

void CMainFrame::StoreSetting(const char* name, std::int32_t value) {
  app_.settings_store().WriteInt(kSettingsSection, name, value);
}

void CMainFrame::UpdateCommandUi() {
  const CommandEnabling& enabling = doc_.enabling();
  action(kCommandPlay)->setEnabled(enabling.play);
  action(kCommandNextFrame)->setEnabled(enabling.next_frame);
  action(kCommandStop)->setEnabled(enabling.stop);
  action(kCommandZoom)->setChecked(doc_.settings().zoom);
}

void CMainFrame::CommandStateChanged(PlaybackState state) {
  // While a file plays, Next frame pauses and shows the pause picture; otherwise it steps.
  QAction* next = action(kCommandNextFrame);
  const bool playing = state == PlaybackState::kPlaying;
  next->setIcon(playing ? pause_image_ : step_image_);
  next->setToolTip(playing ? "Pause (.)" : "Next frame (.)");
  action(kCommandProperties)->setEnabled(state != PlaybackState::kNone);
  UpdateCommandUi();
  seek_controls_->Sync();
}

void CMainFrame::RunDocumentCommand(void (CQuentaDoc::*command)()) {
  const bool was_in_loop = doc_.in_playback_loop();
  (doc_.*command)();
  if (!was_in_loop && !doc_.in_playback_loop()) emit PlaybackReturned();
}

void CMainFrame::OnSpaceKey() {
  if (doc_.state() == PlaybackState::kPlaying) {
    RunDocumentCommand(&CQuentaDoc::OnNextFrame);
  } else {
    RunDocumentCommand(&CQuentaDoc::OnPlay);
  }
}

void CMainFrame::PresentFrame() {
  view_->PresentNow();
  seek_controls_->Sync();
  emit FramePresented();
}

void CMainFrame::DrawInfoBar() {
  view_->DrawInfoBarNow();
}

void CMainFrame::PresentFrameAndInfoBar() {
  view_->PresentWithInfoBarNow();
}

void CMainFrame::InvalidateView(bool /*erase*/) {
  // The view paints every pixel of a repaint the window system asks for, black first.
  view_->update();
}

void CMainFrame::UpdateMainWindow() {
  repaint();
}

void CMainFrame::PostPlaybackRequest() {
  QMetaObject::invokeMethod(this, &CMainFrame::OnPlaybackRequest, Qt::QueuedConnection);
}

void CMainFrame::OnPlaybackRequest() {
  if (doc_.in_playback_loop()) {
    // Asked while an older run is winding up: try again once it has returned.
    QTimer::singleShot(1, this, &CMainFrame::OnPlaybackRequest);
    return;
  }
  doc_.RunPlayback();
  emit PlaybackReturned();
}

void CMainFrame::PumpMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CMainFrame::WaitForMessages(std::uint32_t milliseconds) {
  // Sleeps until a message comes or the time is up, instead of waking every 2 ms to look:
  // a key is handled at once, and a playing clip costs almost no processor time.
  wake_timer_->start(static_cast<int>(milliseconds > 1000 ? 1000 : milliseconds));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wake_timer_->stop();
  return true;
}

void CMainFrame::LowerInputPanel() {
  app_.LowerInputPanel();
}

void CMainFrame::ShowMessage(std::string_view text) {
  app_.ShowMessage(text);
}

bool CMainFrame::ConfirmNewerFormat(std::string_view caption, bool& dont_show_again) {
  return app_.ConfirmNewerFormat(caption, dont_show_again);
}

void CMainFrame::FileOpened() {
  seek_controls_->Sync();
  if (!user_resized_) FitToPicture();
}

void CMainFrame::FitToPicture() {
  const QSize wanted = view_->FittingSize();
  if (wanted.isEmpty() || isMaximized() || isFullScreen()) return;
  // The frame around the view keeps its own size; only the view is fitted to the picture.
  const QSize around = size() - view_->size();
  QSize target = wanted + around;
  target = target.expandedTo(minimumSizeHint());
  if (target == size()) return;
  requested_size_ = target;
  resize(target);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A size we did not ask for, from the window system after the window is shown, is the
  // user's: from then on the window keeps it.
  if (event->spontaneous() && isVisible() && event->oldSize().isValid() &&
      event->size() != requested_size_) {
    user_resized_ = true;
  }
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (!doc_.settings().pause_on_deactivate) return;
  // Losing the focus pauses, and so does coming back to a window that had lost it; the very
  // first activation after start-up does not, or Autoplay would pause at once.
  if (!isActiveWindow()) {
    was_deactivated_ = true;
    doc_.PauseIfPlaying();
  } else if (was_deactivated_) {
    doc_.PauseIfPlaying();
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (doc_.DeferCloseForPlayback()) {
    // The loop winds up first (rewinding, showing the first frame); the close comes again
    // once it has returned.
    event->ignore();
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().front().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  const QString path = urls.front().toLocalFile();
  // As with File Open: a playing clip pauses so that the dropped one can replace it.
  doc_.PauseIfPlaying();
  QMetaObject::invokeMethod(
      this, [this, path] { app_.OpenDocumentFile(path.toStdString()); }, Qt::QueuedConnection);
}

}  // namespace velmora
