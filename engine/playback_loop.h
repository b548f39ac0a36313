#pragma once

#include <cstdint>

#include "engine/frame_seeker.h"
#include "engine/media_decoder.h"
#include "engine/playback_state.h"
#include "platform/clock.h"

namespace velmora {

// The options the loop reads at every check, so a change made while it runs (mute, loop, the
// info bar) takes effect at the next chunk. Owned by the document.
struct PlaybackOptions {
  std::int32_t set_rate = 1;  // speed index as stored
  bool audio_mute = false;
  bool loop = false;
  bool show_info = false;
};

// Where playback stands; the document owns it, and the handlers that run while the loop pumps
// messages change it to tell the loop what to do.
struct PlaybackSession {
  PlaybackState state = PlaybackState::kNone;
  bool single_step_request = false;
  bool in_playback_loop = false;
  std::uint32_t shown_frames = 0;  // presented since playback last started from the beginning
  // Statistics of the last run: 0 when it was too short or resumed from a pause.
  std::int32_t last_playing_time = 0;  // milliseconds
  float average_frame_rate = 0.0f;     // frames per second
  // B frames skipped because sound ran short, over the whole process (for reports).
  std::uint32_t dropped_b_frames = 0;
};

// What the statistics overlay shows of playback, kept by the loop since the file was opened.
struct PlaybackFigures {
  std::uint32_t frames_decoded = 0;  // by playback (shown or dropped) and by seeks and steps
  std::uint32_t frames_shown = 0;    // by playback, seeks and steps
  std::uint32_t frames_dropped = 0;
  // Time of the chunks that made a frame ready, smoothed over about eight frames; 0 when the
  // host has no fine clock.
  std::uint32_t decode_microseconds = 0;
  // Where the sound decoded so far ends: the number, within its audio stream, of the sample
  // after the last one; -1 when unknown (before the audio stream header after a rewind).
  std::int64_t sound_end_sample = -1;
};

// A seek asked of the loop; it is resolved against the frame shown when it runs.
struct SeekRequest {
  enum class Kind : std::uint8_t {
    kNone,
    kFrame,             // to frame `value`
    kTime,              // to the last frame at or before `value` microseconds
    kBy,                // `value` microseconds from the shown frame's time (back when negative)
    kPreviousKeyFrame,  // the last key frame before the shown frame, or the first frame
    kNextKeyFrame,      // the first key frame after it
    kStepBack,          // the frame before it, exactly
  };
  Kind kind = Kind::kNone;
  std::int64_t value = 0;
};

// What the loop asks of the window side. Every call happens on the loop's own thread.
class PlaybackHost {
 public:
  virtual ~PlaybackHost() = default;
  virtual void SetCommandState(PlaybackState state) = 0;
  virtual void UpdateStatusLine(std::uint32_t frame) = 0;
  // The current frame to the screen now (not forcing the info bar).
  virtual void PresentFrame() = 0;
  virtual void DrawInfoBar() = 0;
  // The first frame and the info bar together, after the closing rewind.
  virtual void PresentFrameAndInfoBar() = 0;
  // Makes the main window repaint what is pending before playback starts.
  virtual void UpdateMainWindow() = 0;
  // One pass over the pending window messages; handlers may change the session.
  virtual void PumpMessages() = 0;
  // Waits up to `milliseconds` for window messages and handles those that come; false when
  // the host cannot wait for messages, and the loop sleeps in short steps instead.
  virtual bool WaitForMessages(std::uint32_t /*milliseconds*/) { return false; }
  // Repaints the whole view later (no erase): after Stop while not playing.
  virtual void InvalidateView() = 0;
  virtual void KeepAwake() = 0;
  // A fine clock for the decode-time figure, in microseconds; 0 when there is none.
  virtual std::uint64_t Microseconds() { return 0; }
};

// The playback loop and the transport commands. Playback runs inside one long call that
// decodes chunk after chunk, shows each ready frame at once, and between chunks pumps the
// window messages itself, sleeping in 2 ms steps while the next frame is far away.
//
// With an index and a seeker (SetSeeking), the loop also builds the index in the time it would
// otherwise wait, tells the seeker every frame it shows and every rewind, and runs seeks: at
// once while playback does not run, at its next check while it plays. Without them it plays
// exactly as before.
class PlaybackLoop {
 public:
  // Milliseconds between keep-awake signals.
  static constexpr std::uint32_t kKeepAwakeInterval = 50000;
  // Pacing thresholds: decode on once the next frame is this close.
  static constexpr std::int32_t kLeadAfterFrame = 100;
  static constexpr std::int32_t kLeadAfterAudio = 200;
  static constexpr std::uint32_t kSleepStep = 2;
  // Indexing takes at most this much of a wait, and only of a wait at least twice as long.
  static constexpr std::uint32_t kIndexSlice = 8;

  PlaybackLoop(PlaybackSession& session, const PlaybackOptions& options, PlaybackHost& host,
               Clock& clock)
      : session_(session), options_(options), host_(host), clock_(clock) {}

  // Plays from where the session stands until playback pauses, stops or ends.
  void RunPlayback(MediaDecoder* decoder);

  // The transport commands (Play is the window side's: it lowers the input panel first).
  void NextFrame(MediaDecoder* decoder);
  void Stop(MediaDecoder* decoder);
  // Pauses a running playback from outside (activation, menus, File Open).
  void PauseIfPlaying(MediaDecoder* decoder);

  // The index and seeker of the decoder the loop plays (none: no seeking). Both outlive the
  // loop's use of them.
  void SetSeeking(FileIndex* index, FrameSeeker* seeker);
  // A seek or a backward step. While playback runs, the request waits for the loop's next
  // check (a step back pauses first) and kDone means it was taken; otherwise it runs now and
  // playback is left paused on the frame, so that Play and Next frame go on from it.
  SeekOutcome Seek(MediaDecoder* decoder, SeekRequest request);
  PlaybackFigures& figures() { return figures_; }

 private:
  // The last frame shown in this run, and whether sound was queued since.
  struct LastShown {
    bool known = false;
    bool sound_since = false;
    std::uint32_t tick = 0;
    std::uint16_t frame_counter = 0;
  };
  void Pace(MediaDecoder& decoder, std::int32_t lead);
  void HoldUntilDueWithoutSound(MediaDecoder& decoder, const LastShown& last);
  // Waits about `milliseconds` (at least 1) while playing: for messages where the host can,
  // else one short sleep.
  void Idle(std::int32_t milliseconds);
  void Finish(MediaDecoder& decoder, std::uint32_t count_base, std::uint32_t elapsed);
  // Indexes on for part of a wait of `milliseconds`; true when it did.
  bool IndexInSpareTime(MediaDecoder& decoder, std::int32_t milliseconds);
  void Rewound();
  void NoteShown(MediaDecoder& decoder);
  SeekOutcome RunSeek(MediaDecoder& decoder, const SeekRequest& request);
  bool seek_pending() const { return pending_.kind != SeekRequest::Kind::kNone; }
  void RunPendingSeek(MediaDecoder& decoder);

  PlaybackSession& session_;
  const PlaybackOptions& options_;
  PlaybackHost& host_;
  Clock& clock_;
  FileIndex* index_ = nullptr;
  FrameSeeker* seeker_ = nullptr;
  SeekRequest pending_;
  // A seek held sound for the frame it showed: it is queued once sound is on again.
  bool seek_sound_held_ = false;
  PlaybackFigures figures_;
};

}  // namespace velmora
