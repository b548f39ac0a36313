#pragma once

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/command_line.h"
#include "app/core/recent_file_list.h"
#include "platform/desktop/dbus_keep_awake.h"
#include "platform/desktop/desktop_screen.h"
#include "platform/desktop/qt_settings_store.h"
#include "platform/desktop/sdl_wave_out.h"
#include "platform/desktop/steady_clock.h"
#include "platform/emulated/emulated_screen.h"
#include "platform/input_panel.h"

namespace velmora {

class CMainFrame;
class CQuentaDoc;
class FrameCrcLog;
class SingleInstance;

// The application: the platform it runs on, the one document and the one frame window, the
// file of the command line, the File Open command and the run's own options.
class CQuentaApp final : public QApplication {
  Q_OBJECT

 public:
  // `start`: when the process began, for the time to the first picture.
  CQuentaApp(int& argc, char** argv,
             std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
  ~CQuentaApp() override;

  // Sets up the document, the frame and the view, shows the frame and opens the command
  // line's file. False when the program should end at once (bad arguments, --help);
  // `exit_status` then says how.
  bool InitInstance(int& exit_status);
  // The run's end: prints the report when asked for.
  void ExitInstance();

  // Opens a file into the document (the command line, File Open, a drop, the recent-file
  // list, a second copy); a file that opens goes to the top of the recent-file list.
  bool OpenDocumentFile(std::string_view path);
  void OnFileOpen();
  // An entry of the recent-file list, once no playback loop runs.
  void OpenRecentFile(const std::string& path);
  void OnAppAbout();
  void LowerInputPanel();
  void ShowMessage(std::string_view text);
  bool ConfirmNewerFormat(std::string_view caption, bool& dont_show_again);

  SettingsStore& settings_store() { return *settings_; }
  CQuentaDoc& document() { return *doc_; }
  CMainFrame& frame() { return *frame_; }
  const RunOptions& run_options() const { return options_; }
  // The screen the player runs on: the emulated handheld of --device, or the desktop's.
  DisplayDevice& display() { return device_ ? static_cast<DisplayDevice&>(*device_) : screen_; }
  EmulatedScreen* emulated_screen() const { return device_.get(); }
  // The file open now, as an absolute path; empty before the first open.
  const std::string& open_path() const { return open_path_; }

 private:
  // Resume: keeps where the open file stands; asks whether `path` continues where it stopped.
  void RememberPlace();
  std::optional<std::uint32_t> OfferPlace(const std::string& path);
  void OnFramePresented();
  void OnPlaybackReturned();

  std::chrono::steady_clock::time_point start_;
  RunOptions options_;
  SteadyClock clock_;
  DesktopScreen screen_;
  std::unique_ptr<EmulatedScreen> device_;  // --device, or none
  SdlWaveOut wave_out_;
  std::unique_ptr<QtSettingsStore> settings_;
  DbusKeepAwake keep_awake_;
  NoInputPanel input_panel_;
  std::unique_ptr<CQuentaDoc> doc_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<FrameCrcLog> crc_log_;
  std::uint32_t presented_frames_ = 0;
  RecentFileList recent_files_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::string open_path_;
};

}  // namespace velmora
