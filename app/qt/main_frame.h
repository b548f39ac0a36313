#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <utility>
#include <vector>

#include "app/core/document_windows.h"
#include "app/core/player_settings.h"

class QAction;
class QMenu;
class QTimer;
class QToolBar;

namespace velmora {

class CQuentaApp;
class CQuentaDoc;
class CQuentaView;
class RecentFileMenu;
class SeekControls;

// The player's only top-level window: the File menu, the command bar and the view. It pauses
// playback when it loses or regains the focus and when a menu opens, makes closing wait for
// the playback loop, swaps the Next frame button's picture, and starts playback when an open
// asks for it.
class CMainFrame final : public QMainWindow, public DocumentWindows {
  Q_OBJECT

 public:
  CMainFrame(CQuentaApp& app, CQuentaDoc& doc);
  ~CMainFrame() override;

  CQuentaView* view() const { return view_; }
  SeekControls* seek_controls() const { return seek_controls_; }
  QAction* action(int command_id) const;
  RecentFileMenu& recent_file_menu() const { return *recent_file_menu_; }
  // Whether the user chose the window's size (it is then no longer fitted to pictures).
  bool user_resized() const { return user_resized_; }
  void set_user_resized(bool user_resized) { user_resized_ = user_resized; }

  // DocumentWindows
  void CommandStateChanged(PlaybackState state) override;
  void PresentFrame() override;
  void DrawInfoBar() override;
  void PresentFrameAndInfoBar() override;
  void InvalidateView(bool erase) override;
  void UpdateMainWindow() override;
  void PostPlaybackRequest() override;
  void PumpMessages() override;
  bool WaitForMessages(std::uint32_t milliseconds) override;
  void LowerInputPanel() override;
  void ShowMessage(std::string_view text) override;
  bool ConfirmNewerFormat(std::string_view caption, bool& dont_show_again) override;
  void FileOpened() override;

 signals:
  // A frame the playback loop has just put on the screen.
  void FramePresented();
  // The playback loop has returned.
  void PlaybackReturned();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildCommandBar();
  void UpdateCommandUi();
  void RunDocumentCommand(void (CQuentaDoc::*command)());
  void OnPlaybackRequest();
  void OnSpaceKey();
  void FitToPicture();
  void StoreSetting(const char* name, std::int32_t value);
  void SyncPlaybackMenu();
  void OnProperties();
  void OnOptions();

  CQuentaApp& app_;
  CQuentaDoc& doc_;
  CQuentaView* view_ = nullptr;
  SeekControls* seek_controls_ = nullptr;
  QToolBar* command_bar_ = nullptr;
  QMenu* file_menu_ = nullptr;
  QMenu* playback_menu_ = nullptr;
  std::vector<QAction*> speed_choices_;  // by speed index
  std::vector<std::pair<QAction*, bool PlayerSettings::*>> option_choices_;
  RecentFileMenu* recent_file_menu_ = nullptr;
  QIcon pause_image_;
  QIcon step_image_;
  bool was_deactivated_ = false;
  bool user_resized_ = false;
  QSize requested_size_;
  QTimer* wake_timer_ = nullptr;  // ends a wait for messages
};

}  // namespace velmora
