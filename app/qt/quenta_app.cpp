/*
 * Runs the player from command line to exit report. InitInstance parses the options, picks the
 * screen, hands the file to a running copy where that applies, then builds settings, document and
 * frame in that order, since each needs the one before. Opens made here go through
 * OpenDocumentFile, which stores the old file's place, offers the new file's stored place and only
 * then loads. Signals from the frame drive the frame count, the CRC log and the end of a scripted
 * run. ExitInstance must run while document and frame still exist, because it reads both.
 */
#include "app/qt/quenta_app.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "app/core/quenta_doc.h"
#include "app/core/resume_store.h"
#include "app/qt/about_dialog.h"
#include "app/qt/frame_crc_log.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_view.h"
#include "app/qt/recent_file_menu.h"
#include "app/qt/single_instance.h"
#include "app/qt/upgrade_prompt_dialog.h"
#include "app/qt/window_place.h"
#include "display/emulated/device_list.h"
#include "resources/string_table.h"

namespace velmora {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Settings beside the user's own (tests, trials): VELMORA_SETTINGS_FILE names an INI file.
std::unique_ptr<QtSettingsStore> MakeSettingsStore() {
  // An unset variable and an empty one both give an empty array, so either selects the default
  // store.
  const QByteArray file = qgetenv("VELMORA_SETTINGS_FILE");
  if (!file.isEmpty()) return std::make_unique<QtSettingsStore>(QString::fromLocal8Bit(file));
  return std::make_unique<QtSettingsStore>();
}

}  // namespace

CQuentaApp::CQuentaApp(int& argc, char** argv, std::chrono::steady_clock::time_point start)
    : QApplication(argc, argv), start_(start) {
  // Qt derives the default QSettings location from the application and organization names, so they
  // are set before any store is made.
  setApplicationName("Velmora");
  setOrganizationName("Velmora Applications");
  setApplicationDisplayName("Velmora");
}

CQuentaApp::~CQuentaApp() {
  // Other copies are no longer heard; the frame goes before the document it shows.
  single_instance_.reset();
  frame_.reset();
  // The document was given the screen, wave_out_, clock_, the settings and keep_awake_. All are
  // members declared before doc_, so they outlive it; keep that order when adding a port.
  doc_.reset();
}

// False means the process should end with `exit_status`, which is written on each false return and
// left alone on true. Command line errors give 64, and a failed emulated device gives 71.
bool CQuentaApp::InitInstance(int& exit_status) {
  std::vector<std::string> arguments;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "velmora: %s\n%s", parsed.error.c_str(), CommandLineHelp().c_str());
    exit_status = 64;
    return false;
  }
  options_ = parsed.options;
  if (options_.help) {
    std::fputs(CommandLineHelp().c_str(), stdout);
    exit_status = 0;
    return false;
  }
  if (options_.version) {
    std::printf("velmora %s\n", VELMORA_VERSION);
    exit_status = 0;
    return false;
  }

  if (options_.device == "list") {
    std::fputs(DeviceListText().c_str(), stdout);
    exit_status = 0;
    return false;
  }
  // With no --device, device_ stays null and display() falls back to the desktop screen. The
  // choice must be settled before the document is built, because its ports take display() once.
  if (!options_.device.empty()) {
    const DeviceProfile* profile = FindDeviceProfile(options_.device);
    if (profile == nullptr) {
      std::fprintf(stderr, "velmora: unknown device '%s' (velmora --device list shows them)\n",
                   options_.device.c_str());
      exit_status = 64;
      return false;
    }
    device_ = MakeEmulatedDevice(*profile);
    if (!device_) {
      std::fputs("velmora: no memory for the emulated device\n", stderr);
      exit_status = 71;
      return false;
    }
  }

  // A run that reports on the console, or runs on an emulated handheld, stands alone; any
  // other hands its file to a copy that runs already, and ends.
  if (!options_.quit_at_end && !options_.report && !options_.framecrc && options_.device.empty()) {
    // Claimed before settings, document or window exist, so a second copy ends without having
    // touched any of them. Its exit status tells whether the hand-over worked.
    single_instance_ = std::make_unique<SingleInstance>(*this);
    if (single_instance_->ClaimFirstCopy() == SingleInstance::Claim::kAnotherCopyRuns) {
      exit_status = single_instance_->HandOver(QString::fromStdString(options_.file)) ? 0 : 1;
      return false;
    }
  }

  settings_ = MakeSettingsStore();
  recent_files_.Load(*settings_);
  doc_ = std::make_unique<CQuentaDoc>(
      DocumentPorts{PlaybackPorts{display(), wave_out_, clock_}, *settings_, keep_awake_});
  // This run's own choices, never stored.
  if (options_.speed) doc_->settings().set_rate = *options_.speed;
  // Autoplay starts the run without a key press, and with looping off it can reach kStopped, the
  // state OnPlaybackReturned waits for before closing the frame.
  if (options_.quit_at_end) {
    doc_->settings().loop = false;
    doc_->settings().autoplay = true;
  }
  if (options_.framecrc) crc_log_ = std::make_unique<FrameCrcLog>(stdout, device_.get());

  frame_ = std::make_unique<CMainFrame>(*this, *doc_);
  // Set before the frame is shown: the view measures its first picture from this time, and would
  // otherwise count from its own construction.
  frame_->view()->set_start(start_);
  doc_->SetWindows(frame_.get());
  connect(frame_.get(), &CMainFrame::FramePresented, this, &CQuentaApp::OnFramePresented);
  connect(frame_.get(), &CMainFrame::PlaybackReturned, this, &CQuentaApp::OnPlaybackReturned);
  frame_->recent_file_menu().Show(recent_files_.entries());
  RestoreWindowPlace(*frame_, *settings_);
  frame_->show();
  // Listening starts only now that document and frame exist, since a file from another copy is
  // opened into them.
  if (single_instance_) single_instance_->Listen();

  // In an ordinary run a file that fails to open is no reason to end; the window stays up without
  // it.
  if (!options_.file.empty() && !OpenDocumentFile(options_.file) && options_.quit_at_end) {
    exit_status = 1;  // a scripted run of a file that does not open
    return false;
  }
  if (options_.quit_at_end && options_.file.empty()) {
    std::fputs("velmora: --quit-at-end needs a file to play\n", stderr);
    exit_status = 64;
    return false;
  }
  return true;
}

void CQuentaApp::ExitInstance() {
  if (frame_ && settings_) {
    // Reads the shown frame from the live document, so the place is kept even when no other file
    // was opened after this one.
    RememberPlace();
    StoreWindowPlace(*frame_, *settings_);
  }
  if (!options_.report || !doc_) return;
  const PlaybackSession& session = doc_->session();
  const CQuentaDoc::SeekTimes& seeks = doc_->seek_times();
  std::printf(
      "{\"shown_frames\":%u,\"presented_frames\":%u,\"last_playing_time\":%d,"
      "\"average_frame_rate\":%.2f,\"b_frames_dropped\":%u,\"first_picture_ms\":%lld,"
      "\"seeks\":%u,\"slowest_seek_ms\":%.2f,\"steps_back\":%u,\"slowest_step_back_ms\":%.2f}\n",
      session.shown_frames, presented_frames_, session.last_playing_time,
      static_cast<double>(session.average_frame_rate), session.dropped_b_frames,
      static_cast<long long>(frame_->view()->first_picture_ms()), seeks.seeks,
      static_cast<double>(seeks.slowest_seek_us) / 1000.0, seeks.steps_back,
      static_cast<double>(seeks.slowest_step_back_us) / 1000.0);
  std::fflush(stdout);
}

// The document gets the cleaned path as given, while the resume store, the recent list and
// open_path_ use the absolute one, so a file is known by the same key from whatever directory it
// was named.
bool CQuentaApp::OpenDocumentFile(std::string_view path) {
  if (!doc_) return false;
  const std::string clean = CleanPathArgument(path);
  const std::string absolute =
      QFileInfo(QString::fromStdString(clean)).absoluteFilePath().toStdString();
  // open_path_ and the seeker still belong to the previous file here; after the open its position
  // would be lost.
  RememberPlace();
  // Asked before the open, whose Autoplay request must not run inside the question.
  const std::optional<std::uint32_t> place = OfferPlace(absolute);
  // A failed open leaves open_path_ and the recent list as they were.
  if (!doc_->OnOpenDocument(clean)) return false;
  open_path_ = absolute;
  if (recent_files_.Add(absolute, *settings_)) {
    frame_->recent_file_menu().Show(recent_files_.entries());
  }
  if (place) doc_->OnSeek({SeekRequest::Kind::kFrame, *place});
  return true;
}

// Stores nothing unless a file is open, has a seeker and can still be stamped on disk. The stamp
// goes in with the place, and OfferPlace passes a fresh one when it asks for it.
void CQuentaApp::RememberPlace() {
  if (open_path_.empty() || !doc_ || doc_->seeker() == nullptr) return;
  const std::optional<FileStamp> stamp = StampOfFile(open_path_.c_str());
  if (!stamp) return;
  ResumeStore store(*settings_);
  const std::uint32_t shown = doc_->seeker()->shown_frame();
  // At the first or the last frame there is nothing to continue.
  const bool inside = shown != kNoFrame && shown + 1 < doc_->known_frame_count();
  // With 100 known frames, frame 98 is stored as 98 (99 < 100), but frame 99 is stored as 0 (100 <
  // 100 fails).
  store.Remember(open_path_, *stamp, inside ? shown : 0);
}

std::optional<std::uint32_t> CQuentaApp::OfferPlace(const std::string& path) {
  // Scripted runs play from the first frame.
  if (options_.quit_at_end || !ResumeStore::Enabled(*settings_)) return std::nullopt;
  const std::optional<FileStamp> stamp = StampOfFile(path.c_str());
  if (!stamp) return std::nullopt;
  ResumeStore store(*settings_);
  const std::optional<std::uint32_t> place = store.PlaceOf(path, *stamp);
  if (!place) return std::nullopt;
  // Places count from zero and the question from one: a stored 98 is shown as frame 99.
  const QString question = QStringLiteral("Continue %1 where it stopped, at frame %2?")
                               .arg(QFileInfo(QString::fromStdString(path)).fileName())
                               .arg(*place + 1);
  const auto answer = QMessageBox::question(frame_.get(), "Velmora", question,
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // Any answer but Yes means no seek after the open; the stored place is not erased here.
  return answer == QMessageBox::Yes ? place : std::nullopt;
}

// Retries itself through the event loop until the playback loop has unwound. The lambda copies
// `path`, because the caller's string may be gone by the time the timer fires.
void CQuentaApp::OpenRecentFile(const std::string& path) {
  doc_->PauseIfPlaying();
  if (doc_->in_playback_loop()) {
    // As with File Open, the file waits until the paused loop has returned.
    QTimer::singleShot(0, this, [this, path] { OpenRecentFile(path); });
    return;
  }
  OpenDocumentFile(path);  // a file that has gone shows its message; the list stays
}

void CQuentaApp::OnAppAbout() {
  AboutDialog dialog(frame_.get());
  dialog.exec();
}

void CQuentaApp::OnFileOpen() {
  doc_->PauseIfPlaying();  // stays paused if the dialog is cancelled
  if (doc_->in_playback_loop()) {
    // The dialog waits until the paused loop has returned, so no open runs inside it.
    QTimer::singleShot(0, this, &CQuentaApp::OnFileOpen);
    return;
  }
  const QString path = QFileDialog::getOpenFileName(frame_.get(), "Open", QString(),
                                                    "Video files (*.vlm);;All files (*)");
  if (!path.isEmpty()) OpenDocumentFile(path.toStdString());
  // Has an effect only in a --quit-at-end run that now stands stopped, where it closes the frame.
  OnPlaybackReturned();
}

void CQuentaApp::LowerInputPanel() {
  const std::optional<InputPanelInfo> panel = input_panel_.Query();
  if (!panel || !panel->up) return;
  // Copies the queried state and changes only `up`, so the panel's other values go back as they
  // were read.
  InputPanelInfo lowered = *panel;
  lowered.up = false;
  input_panel_.Set(lowered);
}

void CQuentaApp::ShowMessage(std::string_view text) {
  if (options_.quit_at_end) {
    // A scripted run has nobody to press OK.
    std::fprintf(stderr, "velmora: %.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  QMessageBox::warning(frame_.get(), "Velmora", Text(text));
}

// A scripted run accepts at once and leaves `dont_show_again` untouched. Otherwise the box's state
// is passed back even when the user declines.
bool CQuentaApp::ConfirmNewerFormat(std::string_view caption, bool& dont_show_again) {
  if (options_.quit_at_end) {
    std::fprintf(stderr, "velmora: %s\n", strings::NewerFormatPromptText().c_str());
    return true;
  }
  UpgradePromptDialog dialog(frame_.get(), Text(caption), Text(strings::NewerFormatPromptText()));
  const bool accepted = dialog.exec() == QDialog::Accepted;
  dont_show_again = dialog.dont_show_again();
  return accepted;
}

void CQuentaApp::OnFramePresented() {
  // Counted before the early return, so the exit report has the number without a CRC log too. The
  // first logged frame is number 1.
  ++presented_frames_;
  if (!crc_log_ || doc_->decoder() == nullptr) return;
  const PresentationInputs& inputs = doc_->presentation();
  // A frame counts as direct only when the view can write to the frame buffer, the inputs ask for
  // it and playback is running; a paused frame is logged as not direct.
  const bool direct = frame_->view()->DirectScreenAvailable() && inputs.direct_screen &&
                      inputs.state == PlaybackState::kPlaying;
  crc_log_->Log(*doc_->decoder(), presented_frames_, direct);
}

// Paused playback also returns from the loop, so the state is checked and only a stopped scripted
// run closes the window.
void CQuentaApp::OnPlaybackReturned() {
  if (options_.quit_at_end && doc_->state() == PlaybackState::kStopped) frame_->close();
}

}  // namespace velmora
