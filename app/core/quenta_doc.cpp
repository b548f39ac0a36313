#include "app/core/quenta_doc.h"

#include <new>
#include <string>

#include "engine/open_media.h"
#include "engine/playback_speed.h"
#include "resources/string_table.h"

namespace velmora {

CQuentaDoc::CQuentaDoc(const DocumentPorts& ports)
    : ports_(ports), loop_(session_, settings_, *this, ports.playback.clock) {
  settings_.Load(ports_.settings);
  UpdateStatusLine(0);
}

CQuentaDoc::~CQuentaDoc() = default;

PresentationInputs& CQuentaDoc::presentation() {
  presentation_.decoder = decoder_.get();
  presentation_.show_info = settings_.show_info;
  presentation_.zoom = settings_.zoom;
  presentation_.direct_screen = settings_.direct_screen;
  presentation_.state = session_.state;
  return presentation_;
}

void CQuentaDoc::UpdateStatusLine(std::uint32_t frame) {
  status_line_.Update(decoder_.get(), frame, presentation_);
}

void CQuentaDoc::SetCommandState(PlaybackState state) {
  enabling_ = EnablingOf(state, enabling_);
  if (windows_ != nullptr) windows_->CommandStateChanged(state);
}

bool CQuentaDoc::ConfirmNewerFormat(std::string_view file_name) {
  if (ReadDontShowUpgradeMsg(ports_.settings) >= kUpgradePromptSilenced) return true;
  if (windows_ == nullptr) return false;
  bool dont_show_again = false;
  const std::string caption = "Open " + std::string(file_name);
  const bool accepted = windows_->ConfirmNewerFormat(caption, dont_show_again);
  // The box counts even when the user then declines.
  if (dont_show_again) WriteDontShowUpgradeMsg(ports_.settings, kUpgradePromptSilenced);
  return accepted;
}

bool CQuentaDoc::OnOpenDocument(std::string_view path) {
  if (!decoder_) {
    decoder_.reset(new (std::nothrow) MediaDecoder(ports_.playback));
    if (!decoder_) return false;
  }
  if (session_.state == PlaybackState::kPlaying) return false;

  const OpenOutcome outcome = OpenMediaFile(*decoder_, path, [this](std::string_view file_name) {
    return ConfirmNewerFormat(file_name);
  });
  if (outcome != OpenOutcome::kOpened) {
    const int message = MessageIdOfOpen(outcome);
    if (message != 0 && windows_ != nullptr) windows_->ShowMessage(strings::MessageText(message));
    return false;
  }

  session_.last_playing_time = 0;
  session_.average_frame_rate = 0.0f;
  session_.shown_frames = 0;
  UpdateStatusLine(0);
  decoder_->SetAudioRequested(SoundPlaysAt(settings_.set_rate, settings_.audio_mute));
  SetCommandState(PlaybackState::kReady);
  session_.state = PlaybackState::kReady;
  if (windows_ == nullptr) return true;
  windows_->FileOpened();
  if (!settings_.autoplay) {
    windows_->InvalidateView(true);
    return true;
  }
  windows_->LowerInputPanel();
  windows_->InvalidateView(true);
  windows_->UpdateMainWindow();
  windows_->PostPlaybackRequest();
  return true;
}

bool CQuentaDoc::OnNewDocument() {
  session_.shown_frames = 0;
  UpdateStatusLine(0);
  return true;
}

void CQuentaDoc::OnPlay() {
  if (!enabling_.play) return;
  if (windows_ != nullptr) windows_->LowerInputPanel();
  loop_.RunPlayback(decoder_.get());
}

void CQuentaDoc::OnNextFrame() {
  if (!enabling_.next_frame) return;
  loop_.NextFrame(decoder_.get());
}

void CQuentaDoc::OnStop() {
  if (!enabling_.stop) return;
  loop_.Stop(decoder_.get());
}

void CQuentaDoc::OnZoom() {
  settings_.zoom = !settings_.zoom;  // not stored: the Options dialog stores it
  if (windows_ != nullptr) {
    windows_->InvalidateView(true);
    windows_->UpdateMainWindow();
  }
}

bool CQuentaDoc::DeferCloseForPlayback() {
  if (!session_.in_playback_loop && session_.state != PlaybackState::kPlaying) return false;
  if (decoder_) decoder_->Halt();
  session_.state = PlaybackState::kStopped;
  return true;
}

void CQuentaDoc::PresentFrame() {
  if (windows_ != nullptr) windows_->PresentFrame();
}

void CQuentaDoc::DrawInfoBar() {
  if (windows_ != nullptr) windows_->DrawInfoBar();
}

void CQuentaDoc::PresentFrameAndInfoBar() {
  if (windows_ != nullptr) windows_->PresentFrameAndInfoBar();
}

void CQuentaDoc::UpdateMainWindow() {
  if (windows_ != nullptr) windows_->UpdateMainWindow();
}

void CQuentaDoc::PumpMessages() {
  if (windows_ != nullptr) windows_->PumpMessages();
}

bool CQuentaDoc::WaitForMessages(std::uint32_t milliseconds) {
  return windows_ != nullptr && windows_->WaitForMessages(milliseconds);
}

void CQuentaDoc::InvalidateView() {
  if (windows_ != nullptr) windows_->InvalidateView(false);
}

void CQuentaDoc::KeepAwake() {
  ports_.keep_awake.SimulateUserActivity();
}

}  // namespace velmora
