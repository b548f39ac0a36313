#include "engine/playback_loop.h"

#include "engine/playback_speed.h"

namespace velmora {

void PlaybackLoop::Idle(std::int32_t milliseconds) {
  const auto wait = static_cast<std::uint32_t>(milliseconds < 1 ? 1 : milliseconds);
  if (!host_.WaitForMessages(wait)) clock_.Sleep(kSleepStep);
}

bool PlaybackLoop::IndexInSpareTime(MediaDecoder& decoder, std::int32_t milliseconds) {
  if (index_ == nullptr || index_->finished() || decoder.source() == nullptr) return false;
  const auto spare = static_cast<std::uint32_t>(milliseconds);
  if (spare < 4) return false;
  const std::uint32_t slice = spare / 2 < kIndexSlice ? spare / 2 : kIndexSlice;
  // The budget is looked at after each chunk, so a slice ends within about one chunk of it.
  index_->IndexSome(*decoder.source(), IndexBudget{64, &clock_, slice});
  return true;
}

void PlaybackLoop::Pace(MediaDecoder& decoder, std::int32_t lead) {
  // At Max nothing waits: the messages are pumped once and decoding goes on.
  const auto time_to_wait = [&]() -> std::int32_t {
    if (options_.set_rate == kRateMax || session_.state != PlaybackState::kPlaying) return 0;
    if (seek_pending()) return 0;
    const std::int32_t wait = decoder.WaitTime();
    return wait > lead ? wait - lead : 0;
  };
  do {
    host_.PumpMessages();
    std::int32_t wait = time_to_wait();
    // Time that would be spent waiting builds the index first.
    if (wait > 0 && IndexInSpareTime(decoder, wait)) wait = time_to_wait();
    if (wait > 0) Idle(wait);
  } while (time_to_wait() > 0);
}

void PlaybackLoop::HoldUntilDueWithoutSound(MediaDecoder& d, const LastShown& last) {
  // The queue of sound tells when a frame is due only while sound keeps coming between the
  // frames. When none came since the last frame (the end of the sound, or frames back to back)
  // a frame is not shown before one frame interval after the last one; a late frame is not
  // held at all.
  if (!last.known || last.sound_since || options_.set_rate != kRateNormal) return;
  if (!d.audio_enabled()) return;
  if (!(d.frame_rate() > 0.0f)) return;
  const int advanced = static_cast<int>(d.frame_counter()) - static_cast<int>(last.frame_counter);
  if (advanced <= 0) return;
  const double interval = 1000.0 / static_cast<double>(d.frame_rate());
  if (interval > 60000.0) return;
  const std::uint32_t due = last.tick + static_cast<std::uint32_t>(advanced * interval);
  const auto remaining = [&] { return static_cast<std::int32_t>(due - clock_.Ticks()); };
  while (session_.state == PlaybackState::kPlaying && !seek_pending() && remaining() > 0) {
    host_.PumpMessages();
    if (session_.state == PlaybackState::kPlaying && remaining() > 0) Idle(remaining());
  }
}

void PlaybackLoop::RunPlayback(MediaDecoder* decoder) {
  // The loop never runs twice at once; a nested request is a no-op.
  if (session_.in_playback_loop) return;
  session_.in_playback_loop = true;
  if (decoder == nullptr || !decoder->is_open()) {
    session_.in_playback_loop = false;
    return;
  }
  MediaDecoder& d = *decoder;

  if (!session_.single_step_request) {
    host_.SetCommandState(PlaybackState::kPlaying);
    host_.UpdateMainWindow();
  }
  std::uint32_t count_base = 0;
  // Whether this pass over the file began at its start (not at a pause).
  bool pass_from_start = session_.state != PlaybackState::kPaused;
  if (options_.set_rate != kRateNormal || session_.single_step_request) {
    d.SetAudioRequested(false);
  }
  if (session_.state == PlaybackState::kPaused) {
    count_base = session_.shown_frames;  // continue where the pause left off
    // A step back shown from the cache left the decoder at a later frame: it decodes on from
    // the frame on screen.
    if (seeker_ != nullptr && seeker_->shown().from_cache &&
        seeker_->SyncDecoder() == SeekOutcome::kDone) {
      seek_sound_held_ = true;
    }
  } else {
    d.RewindAndPrime();
    Rewound();
    session_.shown_frames = 0;
    host_.UpdateStatusLine(0);
  }
  if (options_.show_info) host_.DrawInfoBar();
  d.Halt();

  std::uint32_t start = clock_.Ticks();
  std::uint32_t keep_awake_reference = start;
  std::uint32_t elapsed = 0;
  session_.state = PlaybackState::kPlaying;
  d.SetSpeedFactor(SpeedFactorOfRate(options_.set_rate));

  std::uint32_t pass_frames = 0;  // frames shown in this pass over the file
  LastShown last_shown;
  for (;;) {
    bool pass_ended = false;
    while (!pass_ended) {
      if (seek_pending()) {
        RunPendingSeek(d);
        last_shown.known = false;
        if (session_.state != PlaybackState::kPlaying) break;
      }
      if (options_.set_rate == kRateNormal && !session_.single_step_request) {
        // Muting or un-muting takes effect at the next chunk.
        const bool want = !options_.audio_mute;
        if (d.audio_enabled() != want) d.SetAudioRequested(want);
      }
      if (seek_sound_held_) {
        // After a seek the sound a play from the start has queued at that frame goes first,
        // on the restarted audio clock.
        seek_sound_held_ = false;
        const std::int64_t sound_end = seeker_->next_sound_sample();
        if (d.audio_enabled() && !session_.single_step_request && seeker_->QueueSeekSound()) {
          figures_.sound_end_sample = sound_end;
        }
      }
      const std::uint16_t counter_before = d.frame_counter();
      DecodeError error = DecodeError::kNone;
      const std::uint64_t decode_start = host_.Microseconds();
      const DecodeResult result = d.PlayNextChunk(error);
      switch (result) {
        case DecodeResult::kStop:
          // A failure or the end: the messages are still pumped, so that a pass that shows
          // nothing cannot freeze the window when it repeats.
          host_.PumpMessages();
          pass_ended = true;
          continue;
        case DecodeResult::kFrameReady:
          if (decode_start != 0) {
            const std::uint64_t took = host_.Microseconds() - decode_start;
            const std::uint64_t smoothed = (figures_.decode_microseconds * 7ull + took) / 8;
            figures_.decode_microseconds =
                static_cast<std::uint32_t>(smoothed > 0xFFFFFFFFull ? 0xFFFFFFFFull : smoothed);
          }
          ++session_.shown_frames;
          ++pass_frames;
          host_.UpdateStatusLine(d.frame_counter());
          if (!session_.single_step_request) HoldUntilDueWithoutSound(d, last_shown);
          NoteShown(d);
          host_.PresentFrame();
          last_shown.tick = clock_.Ticks();
          last_shown.frame_counter = d.frame_counter();
          last_shown.known = true;
          last_shown.sound_since = false;
          elapsed = clock_.Ticks() - start;
          if (session_.single_step_request) {
            if (session_.shown_frames >= 2) session_.state = PlaybackState::kPaused;
          } else {
            Pace(d, kLeadAfterFrame);
          }
          break;
        case DecodeResult::kAudioChunk:
          last_shown.sound_since = true;
          if (figures_.sound_end_sample >= 0) figures_.sound_end_sample += d.samples_per_chunk();
          if (!session_.single_step_request) Pace(d, kLeadAfterAudio);
          break;
        case DecodeResult::kAudioHeader:
          figures_.sound_end_sample = 0;
          break;
        case DecodeResult::kStreamStart:
          last_shown.known = false;
          break;
        case DecodeResult::kHandled:
          // A B frame skipped for want of sound still moves the frame counter.
          if (d.frame_counter() != counter_before) {
            ++session_.dropped_b_frames;
            ++figures_.frames_dropped;
            ++figures_.frames_decoded;
          }
          break;
        default:
          break;
      }
      const std::uint32_t now = clock_.Ticks();
      if (now - keep_awake_reference > kKeepAwakeInterval) {
        host_.KeepAwake();
        keep_awake_reference = clock_.Ticks();
      }
      if (session_.state != PlaybackState::kPlaying) break;
    }
    // A seek asked for as the pass ended, or together with a pause, still runs; playing on
    // after it continues the pass instead of ending it.
    if (seek_pending() &&
        (session_.state == PlaybackState::kPlaying || session_.state == PlaybackState::kPaused)) {
      RunPendingSeek(d);
      if (session_.state == PlaybackState::kPlaying) {
        last_shown.known = false;
        continue;
      }
    }

    if (session_.state != PlaybackState::kPaused && session_.state != PlaybackState::kStopped) {
      host_.UpdateStatusLine(d.frame_counter());
      host_.DrawInfoBar();
    }
    const bool looping =
        options_.loop && session_.state == PlaybackState::kPlaying && !session_.single_step_request;
    if (looping && pass_ended && pass_from_start && pass_frames == 0) {
      // A whole pass showed nothing: looping would spin for ever on this file.
      session_.state = PlaybackState::kStopped;
      break;
    }
    if (session_.state == PlaybackState::kPlaying && options_.loop) {
      count_base = 0;
      start = clock_.Ticks();
      session_.shown_frames = 0;
      pass_frames = 0;
      pass_from_start = true;
      last_shown.known = false;
      d.RewindAndPrime();
      Rewound();
    }
    if (!(options_.loop && session_.state == PlaybackState::kPlaying &&
          !session_.single_step_request)) {
      break;
    }
  }
  pending_ = SeekRequest{};  // a seek asked for as playback stopped is not run
  Finish(d, count_base, elapsed);
  session_.in_playback_loop = false;
}

void PlaybackLoop::Finish(MediaDecoder& d, std::uint32_t count_base, std::uint32_t elapsed) {
  if (count_base == 0 && elapsed != 0 && session_.shown_frames >= 5) {
    session_.last_playing_time = static_cast<std::int32_t>(elapsed);
    // Two frames are taken off on purpose: the first is shown at time 0, and one more is
    // in flight when the clock is read.
    session_.average_frame_rate =
        static_cast<float>(session_.shown_frames - 2) * 1000.0f / static_cast<float>(elapsed);
  } else {
    session_.last_playing_time = 0;
    session_.average_frame_rate = 0.0f;
  }

  const bool step_met_the_end =
      session_.state == PlaybackState::kPlaying && session_.single_step_request;
  if (session_.state == PlaybackState::kPaused) {
    host_.SetCommandState(PlaybackState::kPaused);
  } else if (session_.state == PlaybackState::kStopped || step_met_the_end) {
    d.RewindAndPrime();
    Rewound();
    session_.shown_frames = 0;
    host_.UpdateStatusLine(0);
    host_.PresentFrameAndInfoBar();
    session_.state = PlaybackState::kStopped;
    host_.SetCommandState(PlaybackState::kReady);
  } else {
    // Played to the end without Loop: the last frame stays on screen, not rewound.
    session_.state = PlaybackState::kStopped;
    host_.SetCommandState(PlaybackState::kReady);
  }
  session_.single_step_request = false;
}

void PlaybackLoop::NextFrame(MediaDecoder* decoder) {
  if (session_.state == PlaybackState::kPlaying) {
    session_.state = PlaybackState::kPaused;
    if (decoder != nullptr) decoder->Halt();
    return;
  }
  session_.state = PlaybackState::kPaused;
  session_.single_step_request = true;
  RunPlayback(decoder);
  // Without an open file the run does nothing; the request must not turn the next Play into
  // a step.
  session_.single_step_request = false;
}

void PlaybackLoop::Stop(MediaDecoder* decoder) {
  if (session_.state == PlaybackState::kPlaying && decoder != nullptr) {
    decoder->Halt();
    session_.state = PlaybackState::kStopped;  // the loop rewinds and shows the first frame
    return;
  }
  session_.state = PlaybackState::kStopped;
  if (decoder != nullptr) {
    decoder->RewindAndPrime();
    Rewound();
  }
  session_.shown_frames = 0;
  host_.UpdateStatusLine(0);
  host_.SetCommandState(PlaybackState::kStopped);
  host_.InvalidateView();
}

void PlaybackLoop::PauseIfPlaying(MediaDecoder* decoder) {
  if (session_.state != PlaybackState::kPlaying) return;
  session_.state = PlaybackState::kPaused;
  if (decoder != nullptr) decoder->Halt();
}

void PlaybackLoop::SetSeeking(FileIndex* index, FrameSeeker* seeker) {
  index_ = index;
  seeker_ = index != nullptr ? seeker : nullptr;
  pending_ = SeekRequest{};
  seek_sound_held_ = false;
  figures_ = PlaybackFigures{};
}

void PlaybackLoop::Rewound() {
  if (seeker_ != nullptr) seeker_->NoteRewound();
  seek_sound_held_ = false;
  figures_.sound_end_sample = -1;
}

void PlaybackLoop::NoteShown(MediaDecoder& d) {
  ++figures_.frames_decoded;
  ++figures_.frames_shown;
  if (seeker_ == nullptr) return;
  // The index catches up with playback chunk by chunk, so that a file opened without an index
  // does not index far ahead before its first frame is shown.
  MediaSource* source = d.source();
  while (source != nullptr && !index_->finished() && index_->indexed_to() < source->Position()) {
    index_->IndexSome(*source, IndexBudget{1});
  }
  seeker_->NoteFramePresented();
}

SeekOutcome PlaybackLoop::Seek(MediaDecoder* decoder, SeekRequest request) {
  if (decoder == nullptr || !decoder->is_open() || seeker_ == nullptr) return SeekOutcome::kNoFile;
  if (request.kind == SeekRequest::Kind::kNone) return SeekOutcome::kNothingToDo;
  if (session_.in_playback_loop) {
    // The loop runs the seek between two chunks; one that is winding up takes none.
    if (session_.state != PlaybackState::kPlaying) return SeekOutcome::kNothingToDo;
    if (request.kind == SeekRequest::Kind::kStepBack) {
      // A step back is a step: playback pauses on the frame it shows.
      session_.state = PlaybackState::kPaused;
      decoder->Halt();
    }
    pending_ = request;
    return SeekOutcome::kDone;
  }
  const SeekOutcome outcome = RunSeek(*decoder, request);
  if (outcome == SeekOutcome::kDone) {
    session_.state = PlaybackState::kPaused;
    host_.SetCommandState(PlaybackState::kPaused);
  }
  return outcome;
}

void PlaybackLoop::RunPendingSeek(MediaDecoder& d) {
  const SeekRequest request = pending_;
  pending_ = SeekRequest{};
  RunSeek(d, request);
}

SeekOutcome PlaybackLoop::RunSeek(MediaDecoder& d, const SeekRequest& request) {
  FrameSeeker& seeker = *seeker_;
  const std::uint32_t shown = seeker.shown_frame();
  SeekOutcome outcome = SeekOutcome::kNothingToDo;
  switch (request.kind) {
    case SeekRequest::Kind::kNone:
      break;
    case SeekRequest::Kind::kFrame: {
      const std::int64_t n = request.value < 0 ? 0 : request.value;
      outcome = seeker.SeekToFrame(n >= kNoFrame ? kNoFrame - 1 : static_cast<std::uint32_t>(n));
      break;
    }
    case SeekRequest::Kind::kTime:
      outcome = seeker.SeekToTime(request.value < 0 ? 0 : request.value);
      break;
    case SeekRequest::Kind::kBy: {
      const std::int64_t from = shown == kNoFrame ? 0 : index_->MediaTimeOf(shown);
      const std::int64_t to = from + request.value;
      outcome = seeker.SeekToTime(to < 0 ? 0 : to);
      break;
    }
    case SeekRequest::Kind::kPreviousKeyFrame: {
      if (shown == kNoFrame || shown == 0) break;
      const std::uint32_t key = index_->PreviousKeyFrame(shown);
      outcome = seeker.SeekToFrame(key == kNoFrame ? 0 : key);
      break;
    }
    case SeekRequest::Kind::kNextKeyFrame: {
      if (shown == kNoFrame || d.source() == nullptr) break;
      // The key frame may lie beyond what is indexed yet.
      std::uint32_t key = index_->NextKeyFrame(shown);
      while (key == kNoFrame && !index_->finished()) {
        index_->IndexSome(*d.source(), IndexBudget{256});
        key = index_->NextKeyFrame(shown);
      }
      if (key != kNoFrame) outcome = seeker.SeekToFrame(key);
      break;
    }
    case SeekRequest::Kind::kStepBack:
      outcome = seeker.StepBack();
      break;
  }
  if (outcome != SeekOutcome::kDone) return outcome;
  figures_.frames_decoded += seeker.frames_decoded_by_last_seek();
  ++figures_.frames_shown;
  // Play and Next frame go on from the frame shown, as from a pause there.
  session_.shown_frames = seeker.shown_frame() + 1;
  seek_sound_held_ = !seeker.held_sound().empty();
  host_.UpdateStatusLine(seeker.shown_frame() + 1);
  host_.PresentFrame();
  return outcome;
}

}  // namespace velmora
