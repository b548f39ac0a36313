#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/core/command_state.h"
#include "app/core/document_windows.h"
#include "app/core/player_settings.h"
#include "app/core/status_line.h"
#include "display/presentation_inputs.h"
#include "engine/file_index.h"
#include "engine/frame_seeker.h"
#include "engine/media_decoder.h"
#include "engine/playback_loop.h"
#include "platform/keep_awake.h"
#include "platform/settings_store.h"

namespace velmora {

// The platform a document plays on.
struct DocumentPorts {
  PlaybackPorts playback;
  SettingsStore& settings;
  KeepAwake& keep_awake;
};

// The player's one document: it owns the decoder of the open file, the settings, where
// playback stands and the info bar's text. Every file is opened into it. Commands reach it
// from the frame; it reaches the frame and the view through DocumentWindows.
class CQuentaDoc final : private PlaybackHost {
 public:
  explicit CQuentaDoc(const DocumentPorts& ports);
  ~CQuentaDoc() override;
  CQuentaDoc(const CQuentaDoc&) = delete;
  CQuentaDoc& operator=(const CQuentaDoc&) = delete;

  // The window side, once the frame exists; none before.
  void SetWindows(DocumentWindows* windows) { windows_ = windows; }

  // Opens a file into the document; true when it is open and ready. Failures show their
  // message and leave the previous file as it was, except where memory ran out.
  bool OnOpenDocument(std::string_view path);
  // The framework's New: the shown-frame count and the status line start again.
  bool OnNewDocument();

  // Commands.
  void OnPlay();
  void OnNextFrame();
  void OnStop();
  void OnZoom();
  // Seeks and the backward step (the seek bar, the arrow and page keys, Home, ','); see
  // PlaybackLoop::Seek. A share of the file, 0 to 1000, is the frame the info bar's progress
  // shows there.
  SeekOutcome OnSeek(SeekRequest request);
  // How long the seeks and backward steps made while playback did not run took, from the
  // command to the frame drawn (the view draws it before the command returns): for --report.
  struct SeekTimes {
    std::uint32_t seeks = 0;
    std::uint64_t slowest_seek_us = 0;
    std::uint32_t steps_back = 0;
    std::uint64_t slowest_step_back_us = 0;
  };
  const SeekTimes& seek_times() const { return seek_times_; }
  SeekOutcome OnSeekToShare(std::uint32_t permille);
  // The statistics overlay on or off (not stored).
  void OnToggleStatistics();
  bool statistics_shown() const { return presentation_.show_statistics; }
  // Runs the playback loop (the request an open with Autoplay posts).
  void RunPlayback() { loop_.RunPlayback(decoder_.get()); }
  // Pauses a running playback (activation, menus, File Open).
  void PauseIfPlaying() { loop_.PauseIfPlaying(decoder_.get()); }
  // The frame is asked to close: true when it must wait for the loop, which has been told to
  // stop (the frame asks again once the loop has returned).
  bool DeferCloseForPlayback();

  // The enabling of Play, Next frame and Stop follows the state; the frame is told.
  void SetCommandState(PlaybackState state) override;
  void UpdateStatusLine(std::uint32_t frame) override;

  // What the renderer draws from, brought up to date.
  PresentationInputs& presentation();

  // Files up to this size are indexed whole when they open; longer ones while they play.
  static constexpr std::uint32_t kIndexAtOpenBytes = 2u << 20;

  // The open file's index and the seeker, none before the first open.
  const FileIndex* index() const { return index_.get(); }
  const FrameSeeker* seeker() const { return seeker_.get(); }
  // The frames of the open file as far as they are known: all of them once indexed, else
  // what the file says of itself.
  std::uint32_t known_frame_count() const;

  const MediaDecoder* decoder() const { return decoder_.get(); }
  MediaDecoder* decoder() { return decoder_.get(); }
  PlayerSettings& settings() { return settings_; }
  const PlaybackSession& session() const { return session_; }
  PlaybackState state() const { return session_.state; }
  const CommandEnabling& enabling() const { return enabling_; }
  bool in_playback_loop() const { return session_.in_playback_loop; }

 private:
  // PlaybackHost: the loop's calls out, passed on to the windows.
  void PresentFrame() override;
  void DrawInfoBar() override;
  void PresentFrameAndInfoBar() override;
  void UpdateMainWindow() override;
  void PumpMessages() override;
  bool WaitForMessages(std::uint32_t milliseconds) override;
  void InvalidateView() override;
  void KeepAwake() override;
  std::uint64_t Microseconds() override;

  bool ConfirmNewerFormat(std::string_view file_name);
  void WriteStatistics();

  DocumentPorts ports_;
  DocumentWindows* windows_ = nullptr;
  std::unique_ptr<MediaDecoder> decoder_;
  std::unique_ptr<FileIndex> index_;
  std::unique_ptr<FrameSeeker> seeker_;
  PlayerSettings settings_;
  PlaybackSession session_;
  PresentationInputs presentation_;
  StatusLine status_line_;
  CommandEnabling enabling_;
  SeekTimes seek_times_;
  PlaybackLoop loop_;
};

}  // namespace velmora
