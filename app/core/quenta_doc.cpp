/*
 * Ties the decoder, index and seeker of one media file to the playback loop, the settings and the
 * windows. OnOpenDocument creates those three objects on first use, reuses them for later files
 * and hands the index and seeker to the loop. Play, next frame and stop then pass a gate,
 * enabling_, which SetCommandState derives from the playback state, before they reach the loop.
 * The loop is given the document itself at construction, and the short forwarding methods near the
 * end lead on to the windows. windows_ may be null, so it is tested before use.
 */
#include "app/core/quenta_doc.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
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

// The inputs are refilled from the live objects on each call, so a change of zoom, settings or
// state reaches them only when this is called again.
PresentationInputs& CQuentaDoc::presentation() {
  presentation_.decoder = decoder_.get();
  presentation_.show_info = settings_.show_info;
  presentation_.zoom = settings_.zoom;
  presentation_.direct_screen = settings_.direct_screen;
  presentation_.state = session_.state;
  // A step back shows a frame of the seeker's cache instead of the decoder's.
  presentation_.picture = seeker_ && seeker_->shown().from_cache && decoder_ && decoder_->is_open()
                              ? &seeker_->shown()
                              : nullptr;
  if (presentation_.show_statistics) WriteStatistics();
  return presentation_;
}

// A complete index is exact and wins even over a larger number in the file. Until then the larger
// of the two counts: with 100 stated, 40 indexed frames give 100 and 120 give 120. Zero means
// unknown.
std::uint32_t CQuentaDoc::known_frame_count() const {
  if (!decoder_ || !decoder_->is_open()) return 0;
  if (index_ && index_->status() == IndexStatus::kComplete) return index_->frame_count();
  const std::uint32_t said = decoder_->media_info().frame_count;
  return index_ && index_->frame_count() > said ? index_->frame_count() : said;
}

void CQuentaDoc::WriteStatistics() {
  StatisticsText& text = presentation_.statistics;
  text.count = 0;
  // seeker_ is created only when index_ exists, so testing it also covers the uses of index_
  // below.
  if (!decoder_ || !decoder_->is_open() || !seeker_ || seeker_->shown_frame() == kNoFrame) return;
  const std::uint32_t shown = seeker_->shown_frame();
  const PlaybackFigures& figures = loop_.figures();
  char line[96];
  const auto add = [&text, &line] {
    if (text.count < StatisticsText::kMaxLines) text.lines[text.count++] = line;
  };
  const std::uint32_t count = known_frame_count();
  if (count != 0) {
    std::snprintf(line, sizeof line, "frame %u / %u", shown + 1, count);
  } else {
    std::snprintf(line, sizeof line, "frame %u", shown + 1);
  }
  add();
  const std::int64_t time_us = index_->MediaTimeOf(shown);
  // 83,456,000 us is 83,456 ms and prints as 01:23.456. Minutes are not carried into hours.
  const std::int64_t ms = time_us / 1000;
  std::snprintf(line, sizeof line, "time %02" PRId64 ":%02" PRId64 ".%03" PRId64, ms / 60000,
                ms / 1000 % 60, ms % 1000);
  add();
  // Stays "?" while the index has not yet reached the shown frame.
  const char* kind = "?";
  if (shown < index_->frame_count()) {
    switch (index_->frames()[shown].kind) {
      case FrameKind::kKey:
        kind = "key";
        break;
      case FrameKind::kP:
        kind = "P";
        break;
      case FrameKind::kB:
        kind = "B";
        break;
    }
  }
  std::snprintf(line, sizeof line, "kind %s%s", kind, seeker_->shown().from_cache ? " (kept)" : "");
  add();
  std::snprintf(line, sizeof line, "decoded %u  shown %u  dropped %u", figures.frames_decoded,
                figures.frames_shown, figures.frames_dropped);
  add();
  AudioOutput* output = decoder_->audio_output();
  const std::int32_t rate = decoder_->sample_rate();
  if (decoder_->audio_enabled() && output != nullptr && rate > 0) {
    const std::int64_t queued = output->QueuedSamples();
    std::snprintf(line, sizeof line, "audio queue %" PRId64 " ms", queued * 1000 / rate);
    add();
    // Only while sound is queued does a sample being heard stand beside the frame; a pause or
    // a seek empties the queue and the offset would mean nothing.
    if (figures.sound_end_sample >= 0 && queued > 0) {
      // The frame's time against the time of the sample being heard now.
      const AudioTiming timing = index_->AudioTimingAt(shown);
      // The queue is what has been handed over but not heard. With origin 0, end sample 96000,
      // 4800 queued and a rate of 48000, sample 91200 is heard at 1,900,000 us; a frame at
      // 2,000,000 us then shows +100 ms, the picture being ahead of the sound.
      const std::int64_t heard_us =
          timing.origin_us + (figures.sound_end_sample - queued) * 1'000'000 / rate;
      std::snprintf(line, sizeof line, "A/V offset %+" PRId64 " ms", (time_us - heard_us) / 1000);
      add();
    }
  } else {
    std::snprintf(line, sizeof line, "audio off");
    add();
  }
  // Cut to hundredths, not rounded: 12345 us gives 12 and 345 / 10 = 34, so 12.34.
  std::snprintf(line, sizeof line, "decode %u.%02u ms a frame", figures.decode_microseconds / 1000,
                figures.decode_microseconds % 1000 / 10);
  add();
}

void CQuentaDoc::UpdateStatusLine(std::uint32_t frame) {
  status_line_.Update(decoder_.get(), frame, presentation_);
}

void CQuentaDoc::SetCommandState(PlaybackState state) {
  enabling_ = EnablingOf(state, enabling_);
  if (windows_ != nullptr) windows_->CommandStateChanged(state);
}

bool CQuentaDoc::ConfirmNewerFormat(std::string_view file_name) {
  // A silenced prompt counts as consent and needs no window. Without a window there is nobody to
  // ask, so the file is declined.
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
    // A failed allocation gives null here and ends as a refused open, not as an exception.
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

  // Cleared only once the new file is open. A last_playing_time of 0 also makes the Properties
  // sheet leave its statistics empty.
  session_.last_playing_time = 0;
  session_.average_frame_rate = 0.0f;
  session_.shown_frames = 0;
  if (!index_) {
    index_.reset(new (std::nothrow) FileIndex());
    if (index_) seeker_.reset(new (std::nothrow) FrameSeeker(*decoder_, *index_));
  }
  if (index_ && seeker_) {
    // Small files are indexed now; the rest while they play.
    index_->Reset();
    index_->IndexAll(*decoder_->source(), kIndexAtOpenBytes);
    seeker_->Reset();
    seeker_->NoteRewound();
  }
  // Seeking is optional: if the index or seeker could not be allocated, both go in as null and the
  // file still opens.
  loop_.SetSeeking(seeker_ ? index_.get() : nullptr, seeker_.get());
  UpdateStatusLine(0);
  decoder_->SetAudioRequested(SoundPlaysAt(settings_.set_rate, settings_.audio_mute));
  // The window learns the new state from the argument; session_.state still holds the old one
  // during this call.
  SetCommandState(PlaybackState::kReady);
  session_.state = PlaybackState::kReady;
  if (windows_ == nullptr) return true;
  windows_->FileOpened();
  if (!settings_.autoplay) {
    windows_->InvalidateView(true);
    return true;
  }
  // The view is repainted before playback is asked for, and the request is posted, not run here,
  // so this method returns before the loop starts.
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
  // Once the state is kPlaying, play is disabled, so a Play command that arrives through the
  // loop's message pump does not start a second run inside the first.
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
    // The two zoom sizes cover different areas, so the view is cleared before the repaint.
    windows_->InvalidateView(true);
    windows_->UpdateMainWindow();
  }
}

SeekOutcome CQuentaDoc::OnSeek(SeekRequest request) {
  // Read before the seek, so the choice rests on where the call came from. Seeks made inside the
  // playback loop and those that do not end in kDone are left out of the times.
  const bool timed = !session_.in_playback_loop;
  const std::uint64_t start = Microseconds();
  const SeekOutcome outcome = loop_.Seek(decoder_.get(), request);
  if (timed && outcome == SeekOutcome::kDone) {
    const std::uint64_t took = Microseconds() - start;
    const bool step = request.kind == SeekRequest::Kind::kStepBack;
    // Steps back have their own maximum and counter; every other kind of request shares the second
    // pair.
    std::uint64_t& slowest = step ? seek_times_.slowest_step_back_us : seek_times_.slowest_seek_us;
    ++(step ? seek_times_.steps_back : seek_times_.seeks);
    if (took > slowest) slowest = took;
  }
  return outcome;
}

SeekOutcome CQuentaDoc::OnSeekToShare(std::uint32_t permille) {
  const std::uint32_t count = known_frame_count();
  // This also keeps count - 1 below from wrapping around.
  if (count == 0) return SeekOutcome::kNothingToDo;
  // The inverse of the progress the info bar shows for a frame.
  const std::uint64_t share = permille > 1000 ? 1000 : permille;
  // Adding 500 rounds to the nearest frame, counted from 0. With 250 frames, 500 permille gives
  // (124500 + 500) / 1000 = 125, and 1000 gives 249, the last one. The product needs 64 bits for
  // large counts.
  const std::uint64_t frame = (share * (count - 1) + 500) / 1000;
  return OnSeek({SeekRequest::Kind::kFrame, static_cast<std::int64_t>(frame)});
}

void CQuentaDoc::OnToggleStatistics() {
  presentation_.show_statistics = !presentation_.show_statistics;
  if (windows_ != nullptr) windows_->InvalidateView(true);
}

// True means playback was still under way: it has been told to stop and the close has to wait.
// Further calls also give true while in_playback_loop is set, even though the state is already
// kStopped.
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
  // No clearing to black, unlike the repaint after a zoom or a newly opened file.
  if (windows_ != nullptr) windows_->InvalidateView(false);
}

void CQuentaDoc::KeepAwake() {
  ports_.keep_awake.SimulateUserActivity();
}

std::uint64_t CQuentaDoc::Microseconds() {
  // The steady clock does not jump when the system time is changed, so the subtraction in OnSeek
  // cannot go below zero. Only differences between two readings mean anything.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

}  // namespace velmora
