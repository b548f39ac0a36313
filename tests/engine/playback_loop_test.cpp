// The playback loop and the transport commands on a clock that moves only when told, a sound
// device that plays only when told, and a host that records what the loop asked of the window
// side and can act as the user between chunks.
#include "engine/playback_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "container/memory_media_source.h"
#include "engine/file_index.h"
#include "engine/frame_seeker.h"
#include "engine/open_media.h"
#include "engine/playback_speed.h"
#include "tests/engine/decoder_rig.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// The tests here run the playback loop to its end on small synthetic clips and compare what it
// showed, when, and which states it reported. The clip builders paint each picture with its own
// number, and Rig opens such a clip, owns the decoder, loop, index and seeker, and stands in as
// the loop's host. Time passes only through the manual clock, so ticks can be compared exactly.
// Tests set options and hooks on the Rig first and then call the loop; the hooks run inside the
// loop's own calls, which is how a test stops, seeks or mutes in the middle of a run.
SolidFrame Solid(FrameKind kind, std::uint8_t fill) {
  SolidFrame frame;
  frame.kind = kind;
  frame.fill = fill;
  frame.colours = {{fill, fill, 0, 0}};
  return frame;
}

// `count` frames, each painted with its own number (1, 2, ...), so a presented frame tells
// which one it is.
Bytes Clip(int count, std::uint8_t rate_code = 50) {
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, rate_code, 16, 16);
  for (int i = 1; i <= count; ++i) {
    // The number is cut to eight bits, so frame 256 is painted 0 and frame 257 is painted 1 again.
    // Clips longer than 255 frames can be counted but not told apart by their paint.
    s.Frame(Solid(i == 1 ? FrameKind::kKey : FrameKind::kP, static_cast<std::uint8_t>(i)));
  }
  return s.Take();
}

// The same with sound: an audio header (8000 Hz, 1024 samples a chunk) and one audio chunk
// before each of the first `with_sound` frames (all of them by default). Format version 1
// unless asked; the pictures tell their numbers in version 3.
Bytes ClipWithSound(int count, int with_sound = -1, std::uint8_t version = 1) {
  StreamBuilder s;
  AudioStreamFields audio;
  audio.codec_kind = 1;
  audio.rate_code = 2;
  audio.coded_samples_per_chunk = 1024;
  s.FileHeader(version).VideoHeader(1, 50, 16, 16).AudioHeader(audio);
  // One coded chunk serves for every frame, so the sound carries no frame number; only its length
  // matters, 1024 samples or 128 ms at 8000 Hz.
  const Bytes chunk = G726BareChunk(1024);
  for (int i = 1; i <= count; ++i) {
    // A negative `with_sound` means no limit, while 0 would give a clip with an audio header and
    // no audio chunk. With 10, frames 1 to 10 each have a chunk before them and frame 11 onwards
    // have none.
    if (with_sound < 0 || i <= with_sound) s.AudioChunk(chunk);
    SolidFrame frame =
        Solid(i == 1 ? FrameKind::kKey : FrameKind::kP, static_cast<std::uint8_t>(i));
    if (version == 3) frame.format_version = 3;
    s.Frame(frame);
  }
  return s.Take();
}

// The same with a key frame every `key_every` frames.
Bytes ClipWithKeys(int count, int key_every) {
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, 50, 16, 16);
  for (int i = 1; i <= count; ++i) {
    // Counting starts at 1, so `key_every` 10 puts key frames at painted numbers 1, 11 and 21,
    // which are frames 0, 10 and 20 in the zero-based numbers that seeks use. `key_every` must not
    // be 0, since it is the divisor.
    const FrameKind kind = (i - 1) % key_every == 0 ? FrameKind::kKey : FrameKind::kP;
    s.Frame(Solid(kind, static_cast<std::uint8_t>(i)));
  }
  return s.Take();
}

// One call of PresentFrame. The tick is read before the cost of showing the picture is added, so
// it marks when the picture was asked for, not when it was done.
struct Presented {
  int frame;  // the painted number
  std::uint32_t tick;
};

// The host, the device and the clock of one run in a single object. The loop is given this object
// as its host and PlaySoundInRealTime captures `this`, so a Rig has to stay where it was built.
struct Rig : PlaybackHost {
  explicit Rig(Bytes file) {
    screen.SetMode(32, false);
    auto source = std::make_unique<MemoryMediaSource>(std::move(file));
    EXPECT_EQ(OpenMediaSource(decoder, std::move(source), "clip.vlm", nullptr),
              OpenOutcome::kOpened);
    // Members are initialised before this body runs, so these are the default options. A test
    // changes them afterwards, and the decoder's sound then follows them during the run, as the
    // muting test shows.
    decoder.SetAudioRequested(SoundPlaysAt(options.set_rate, options.audio_mute));
    session.state = PlaybackState::kReady;
  }

  // Reads the first pixel, which is enough because a picture is one solid fill. Gives -1 when the
  // decoder has no output frame, as can happen with a clip that holds only headers.
  int ShownFrame() const {
    // A step back shows a frame of the seeker's cache; the decoder stays where it was.
    if (seeker.shown().from_cache) return seeker.shown().indices[0];
    const std::uint8_t* frame = decoder.output_frame();
    return frame == nullptr ? -1 : frame[0];
  }

  // PlaybackHost
  void SetCommandState(PlaybackState state) override { command_states.push_back(state); }
  void UpdateStatusLine(std::uint32_t frame) override { status_frames.push_back(frame); }
  // The order matters: the frame is recorded, then time passes, then the hook runs. A hook
  // therefore already counts the current frame in `presented.size()` and sees the clock after the
  // cost of showing it.
  void PresentFrame() override {
    presented.push_back({ShownFrame(), clock.Ticks()});
    clock.Advance(present_cost);
    if (on_present) on_present();
  }
  void DrawInfoBar() override { ++info_bars; }
  // Kept apart from `presented`, so the picture shown when a run closes does not disturb the frame
  // counts that the hooks and checks go by.
  void PresentFrameAndInfoBar() override { closing_pictures.push_back(ShownFrame()); }
  void UpdateMainWindow() override {}
  void PumpMessages() override {
    ++pumps;
    // Stopping through the session state makes a run that would never end fail its checks instead
    // of hanging the whole test program. The hook below still runs on that pump.
    if (pumps > pump_limit) session.state = PlaybackState::kStopped;  // a hang guard
    if (on_pump) on_pump();
  }
  void InvalidateView() override { ++invalidations; }
  void KeepAwake() override { ++keep_awakes; }

  // The device plays as time passes: 8 samples a millisecond (8000 Hz), looked at whenever
  // the loop pumps messages.
  void PlaySoundInRealTime() {
    // `last_tick` lives in the lambda and starts at the time of this call, so each pump plays only
    // the time since the pump before. It takes the place of any earlier `on_pump`, so a test can
    // have this or a pump hook of its own, not both.
    on_pump = [this, last_tick = clock.Ticks()]() mutable {
      const std::uint32_t now = clock.Ticks();
      wave.Play((now - last_tick) * 8);
      last_tick = now;
    };
  }

  // The index and the seeker, as the player sets them up at open.
  void EnableSeeking() {
    index.Reset();
    seeker.Reset();
    // Both were just reset, so the seeker has to be told that the clip stands at its first frame.
    // Seeks relative to the shown frame count from there, even before anything has been presented.
    seeker.NoteRewound();
    loop.SetSeeking(&index, &seeker);
  }

  std::vector<int> PresentedFrames() const {
    std::vector<int> frames;
    for (const Presented& p : presented) frames.push_back(p.frame);
    return frames;
  }

  MemoryPaletteScreen screen;
  ScriptedWaveOut wave;
  ManualClock clock{1000};
  // The order of the members is the order of construction: the decoder takes the three ports above
  // it, the loop takes the session, options and clock, and the seeker takes the decoder and index.
  // Moving one below its user would hand out an object not yet built.
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
  PlaybackOptions options;
  PlaybackSession session;
  PlaybackLoop loop{session, options, *this, clock};
  FileIndex index;
  FrameSeeker seeker{decoder, index};

  std::uint32_t present_cost = 0;
  int pump_limit = 1000000;
  std::function<void()> on_present;
  std::function<void()> on_pump;
  std::vector<Presented> presented;
  std::vector<PlaybackState> command_states;
  std::vector<std::uint32_t> status_frames;
  std::vector<int> closing_pictures;
  int info_bars = 0;
  int pumps = 0;
  int invalidations = 0;
  int keep_awakes = 0;
};

// One row of the pacing table: a speed setting and a frame rate code, with the interval they must
// give. The name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct PacingCase {
  const char* name;
  std::int32_t set_rate;
  std::uint8_t rate_code;
  std::uint32_t spacing;  // ms between presented frames from the second on
};

class PacingTest : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingTest, FramesAreShownOneIntervalApart) {
  const PacingCase& c = GetParam();
  Rig rig(Clip(6, c.rate_code));
  rig.options.set_rate = c.set_rate;
  rig.loop.RunPlayback(&rig.decoder);

  ASSERT_EQ(rig.PresentedFrames(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // The first frame starts the timer and the loop decodes on while the next frame is no more
  // than 100 ms away; from the fourth frame on the pictures come one interval apart.
  if (c.spacing <= 100) {
    // Showing costs no time here, so the second picture falls on the same tick as the first. At
    // half speed the next frame is 200 ms away, beyond the 100 ms limit, so that row is left out.
    EXPECT_EQ(rig.presented[1].tick, rig.presented[0].tick);
  }
  for (std::size_t i = 3; i < rig.presented.size(); ++i) {
    EXPECT_EQ(rig.presented[i].tick - rig.presented[i - 1].tick, c.spacing) << "frame " << i + 1;
  }
  EXPECT_EQ(rig.session.state, PlaybackState::kStopped);
  // The session ends in kStopped while the command state goes back to kReady; the two are separate
  // and a run to the end sets them differently.
  EXPECT_EQ(rig.command_states,
            (std::vector<PlaybackState>{PlaybackState::kPlaying, PlaybackState::kReady}));
  EXPECT_EQ(rig.ShownFrame(), 6) << "played to the end: the last frame stays";
  EXPECT_FALSE(rig.session.in_playback_loop);
}

// Rate code 50 gives 10 frames a second, so 100 ms at x1, 200 at half and 50 at double speed. Code
// 75 gives 15 a second, and 1000 / 15 = 66.7 is cut to 66. Code 0 gives no interval, so the frames
// come without a wait, and a speed setting that is not known falls back to x1.
INSTANTIATE_TEST_SUITE_P(Loop, PacingTest,
                         ::testing::Values(PacingCase{"ten_fps_x1", kRateNormal, 50, 100},
                                           PacingCase{"ten_fps_half", kRateHalf, 50, 200},
                                           PacingCase{"ten_fps_double", kRateDouble, 50, 50},
                                           PacingCase{"fifteen_fps_x1", kRateNormal, 75, 66},
                                           PacingCase{"max_never_waits", kRateMax, 50, 0},
                                           PacingCase{"no_frame_rate_never_waits", kRateNormal, 0,
                                                      0},
                                           PacingCase{"unknown_rate_plays_at_x1", 7, 50, 100}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PlaybackLoopTest, StatisticsOfARunFromTheStart) {
  struct Case {
    int frames;
    std::uint32_t cost;
    std::int32_t time;
    float rate;
  };
  // 100 frames at 100 ms each make 10000 ms, and the rate counts two frames fewer than were shown:
  // 98 / 10 s = 9.8. The run of 4 frames takes 400 ms of clock time but is too short for figures,
  // so both stay 0.
  for (const Case c : {Case{100, 100, 10000, 9.8f}, Case{4, 100, 0, 0.0f}}) {
    Rig rig(Clip(c.frames));
    rig.options.set_rate = kRateMax;
    rig.present_cost = c.cost;  // each picture takes this long to show
    rig.loop.RunPlayback(&rig.decoder);
    EXPECT_EQ(rig.session.shown_frames, static_cast<std::uint32_t>(c.frames));
    EXPECT_EQ(rig.session.last_playing_time, c.time);
    EXPECT_FLOAT_EQ(rig.session.average_frame_rate, c.rate);
  }
}

TEST(PlaybackLoopTest, ARunResumedFromAPauseHasNoStatistics) {
  Rig rig(Clip(20));
  rig.options.set_rate = kRateMax;
  rig.present_cost = 100;
  rig.on_present = [&] {
    // The hook runs inside RunPlayback, so this call does not start a second run; it makes the one
    // in progress pause, with frame 5 as the last one shown.
    if (rig.presented.size() == 5) rig.loop.NextFrame(&rig.decoder);  // pauses
  };
  rig.loop.RunPlayback(&rig.decoder);
  ASSERT_EQ(rig.session.state, PlaybackState::kPaused);
  EXPECT_EQ(rig.command_states.back(), PlaybackState::kPaused);
  rig.on_present = nullptr;
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.presented.size(), 20u) << "the run went on from frame 6";
  EXPECT_EQ(rig.presented[5].frame, 6);
  // The 15 frames after the pause take 1500 ms, but figures are kept only for a run that began at
  // the first frame, so both stay 0.
  EXPECT_EQ(rig.session.last_playing_time, 0);
  EXPECT_EQ(rig.session.average_frame_rate, 0.0f);
}

TEST(PlaybackLoopTest, NextFrameStepsFromReadyAndStopRewinds) {
  Rig rig(Clip(5));
  rig.loop.NextFrame(&rig.decoder);
  EXPECT_EQ(rig.ShownFrame(), 2) << "the first frame is already on screen: the step shows the next";
  EXPECT_EQ(rig.session.state, PlaybackState::kPaused);
  EXPECT_FALSE(rig.session.single_step_request);
  EXPECT_TRUE(rig.command_states.back() == PlaybackState::kPaused);
  rig.loop.NextFrame(&rig.decoder);
  EXPECT_EQ(rig.ShownFrame(), 3);
  EXPECT_EQ(rig.wave.calls().open, 0) << "sound stays off while stepping";

  // No loop is running while paused, so Stop itself rewinds, decodes the first frame again and
  // asks for a repaint. The command state becomes kStopped here, whereas a run that ends inside
  // the loop leaves kReady.
  rig.loop.Stop(&rig.decoder);
  EXPECT_EQ(rig.session.state, PlaybackState::kStopped);
  EXPECT_EQ(rig.ShownFrame(), 1) << "rewound and primed";
  EXPECT_EQ(rig.session.shown_frames, 0u);
  EXPECT_EQ(rig.status_frames.back(), 0u);
  EXPECT_EQ(rig.command_states.back(), PlaybackState::kStopped);
  EXPECT_EQ(rig.invalidations, 1);
}

TEST(PlaybackLoopTest, NextFrameAtTheEndStopsWithTheFirstFrameShown) {
  Rig rig(Clip(3));
  for (int i = 0; i < 2; ++i) rig.loop.NextFrame(&rig.decoder);
  ASSERT_EQ(rig.ShownFrame(), 3);
  // Frame 3 is the last, so this step finds no frame to show. It rewinds and shows frame 1 as the
  // closing picture, unlike a normal run to the end, which leaves the last frame on screen.
  rig.loop.NextFrame(&rig.decoder);  // meets the end at once
  EXPECT_EQ(rig.session.state, PlaybackState::kStopped);
  EXPECT_EQ(rig.closing_pictures, std::vector<int>{1});
  EXPECT_EQ(rig.command_states.back(), PlaybackState::kReady);
}

TEST(PlaybackLoopTest, StopWhilePlayingLeavesTheRewindToTheLoop) {
  Rig rig(Clip(10));
  rig.on_present = [&] {
    // Called from inside the loop, so Stop only marks the session as stopped. The loop then leaves
    // by itself, rewinds, and shows frame 1 through PresentFrameAndInfoBar, which is why
    // `presented` stays at 3.
    if (rig.presented.size() == 3) rig.loop.Stop(&rig.decoder);
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.presented.size(), 3u);
  EXPECT_EQ(rig.session.state, PlaybackState::kStopped);
  EXPECT_EQ(rig.closing_pictures, std::vector<int>{1});
  EXPECT_EQ(rig.ShownFrame(), 1);
  EXPECT_EQ(rig.command_states.back(), PlaybackState::kReady);
}

TEST(PlaybackLoopTest, LoopRewindsAtTheEndWithoutLeavingTheLoop) {
  Rig rig(Clip(4));
  rig.options.loop = true;
  rig.options.set_rate = kRateMax;
  rig.present_cost = 10;
  rig.on_present = [&] {
    // The 11th picture is two passes of 4 and 3 frames of the third, so the stop falls in the
    // middle of a pass and the rewinds before it are both the loop's own.
    if (rig.presented.size() == 11) rig.loop.Stop(&rig.decoder);
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.PresentedFrames(), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}));
  EXPECT_EQ(rig.command_states.front(), PlaybackState::kPlaying);
  EXPECT_EQ(rig.command_states.size(), 2u) << "one run: Playing once, then the stop";
}

TEST(PlaybackLoopTest, LoopStatisticsCoverOnlyTheLastPass) {
  Rig rig(Clip(10));
  rig.options.loop = true;
  rig.options.set_rate = kRateMax;
  rig.present_cost = 100;
  rig.on_present = [&] {
    // Picture 17 is the 7th of the second pass, so the option is read again when that pass ends
    // and no third one starts. Only its 10 frames count: 1000 ms, and 8 / 1 s = 8.0.
    if (rig.presented.size() == 17) rig.options.loop = false;  // the second pass is the last
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.presented.size(), 20u);
  EXPECT_EQ(rig.session.shown_frames, 10u);
  EXPECT_EQ(rig.session.last_playing_time, 1000);
  EXPECT_FLOAT_EQ(rig.session.average_frame_rate, 8.0f);
}

TEST(PlaybackLoopTest, LoopOverAFileThatShowsNothingEndsAndKeepsPumping) {
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, 50, 16, 16);
  Bytes headers_only = s.Take();
  // Opening needs a first frame only for the still picture; without one the file still opens.
  Rig rig(std::move(headers_only));
  rig.options.loop = true;
  rig.pump_limit = 1000;
  rig.loop.RunPlayback(&rig.decoder);
  // The hang guard would also end the run, but only after more than 1000 pumps. Fewer than that
  // shows that the loop itself noticed a pass that presented nothing.
  EXPECT_LT(rig.pumps, 1000) << "the loop ended by itself";
  EXPECT_GE(rig.pumps, 1);
  EXPECT_EQ(rig.session.state, PlaybackState::kStopped);
  EXPECT_EQ(rig.command_states.back(), PlaybackState::kReady);
}

TEST(PlaybackLoopTest, ResumingAPauseAtTheLastFrameWithLoopStartsAgain) {
  Rig rig(Clip(3));
  for (int i = 0; i < 2; ++i) rig.loop.NextFrame(&rig.decoder);  // frame 3, paused
  rig.options.loop = true;
  rig.options.set_rate = kRateMax;
  rig.on_present = [&] {
    if (rig.presented.size() == 6) rig.loop.Stop(&rig.decoder);
  };
  // The two steps above were presented as well. Without clearing them, the count of 6 in the hook
  // would be reached after four frames of the run instead of two whole passes.
  rig.presented.clear();
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.PresentedFrames(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TEST(PlaybackLoopTest, KeepAwakeEveryFiftySeconds) {
  Rig rig(Clip(1201));  // two minutes at 10 fps
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.presented.size(), 1201u);
  // 1201 frames have 1200 intervals of 100 ms, or 120 s, so the calls fall after about 50 s and
  // 100 s and a third would need 150 s.
  EXPECT_EQ(rig.keep_awakes, 2);
}

TEST(PlaybackLoopTest, TheQueueOfSoundPacesTheFrames) {
  Rig rig(ClipWithSound(40));
  // The device plays in real time: every 2 ms of sleep plays 16 samples at 8000 Hz.
  rig.PlaySoundInRealTime();
  rig.loop.RunPlayback(&rig.decoder);
  ASSERT_EQ(rig.presented.size(), 40u);
  EXPECT_GT(rig.wave.written_samples(), 0u);
  // One chunk of 1024 samples is 128 ms of sound: the frames follow the sound, not the frame
  // timer's 100 ms.
  const std::uint32_t span = rig.presented.back().tick - rig.presented[5].tick;
  // Measured from the 6th picture, when the device's queue has filled, to the 40th: 34 intervals.
  // At 128 ms each that is 4352 ms, against 3400 ms if the frame timer set the pace.
  EXPECT_NEAR(static_cast<double>(span) / 34.0, 128.0, 4.0);
}

TEST(PlaybackLoopTest, FramesAfterTheEndOfTheSoundKeepTheirPace) {
  Rig rig(ClipWithSound(30, 10));
  rig.PlaySoundInRealTime();
  rig.loop.RunPlayback(&rig.decoder);
  ASSERT_EQ(rig.presented.size(), 30u);
  // Without sound between them the queue cannot pace the frames: they come one interval
  // apart instead of all at once while the last sound plays out.
  for (std::size_t i = 11; i < 30; ++i) {
    EXPECT_GE(rig.presented[i].tick - rig.presented[i - 1].tick, 100u) << "frame " << i + 1;
  }
}

TEST(PlaybackLoopTest, MutingTakesEffectAtTheNextChunk) {
  Rig rig(ClipWithSound(10));
  rig.options.set_rate = kRateNormal;
  rig.on_present = [&] {
    // Plays far more than the 1024 samples of a chunk, so the queue is empty after each picture
    // and sound never holds the loop back while the mute is switched.
    rig.wave.Play(100000);
    if (rig.presented.size() == 3) rig.options.audio_mute = true;
    if (rig.presented.size() == 6) rig.options.audio_mute = false;
    if (rig.presented.size() == 5) {
      EXPECT_FALSE(rig.decoder.audio_enabled());
    }
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.presented.size(), 10u);
  EXPECT_TRUE(rig.decoder.audio_enabled()) << "un-muted again";
  EXPECT_GE(rig.wave.calls().open, 2) << "the device was closed by the mute and opened again";
}

TEST(PlaybackLoopTest, NoFileMeansNothingRunsAndNoStepLingers) {
  Rig rig(Clip(3));
  rig.loop.NextFrame(nullptr);
  // A request left set with no file to serve it would carry over into a later run, which would
  // then take it for a step.
  EXPECT_FALSE(rig.session.single_step_request);
  EXPECT_FALSE(rig.session.in_playback_loop);
  EXPECT_TRUE(rig.presented.empty());
}

TEST(PlaybackLoopTest, ARunNestedInsideTheLoopIsRefused) {
  Rig rig(Clip(5));
  rig.options.set_rate = kRateMax;
  int nested = 0;
  rig.on_present = [&] {
    // The counter lets only the first picture try the nested run. That call has to return at once,
    // with the outer run going on to show each frame once.
    if (nested++ == 0) rig.loop.RunPlayback(&rig.decoder);
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.PresentedFrames(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// What a run shows and asks for, to compare runs with and without seeking.
struct RunRecord {
  std::vector<int> frames;
  std::vector<std::uint32_t> ticks;
  std::vector<PlaybackState> command_states;
  std::vector<std::uint32_t> status_frames;
  int pumps = 0;
  std::uint32_t written = 0;
  friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

// Plays a file once from start to end and records it. With seeking on, it also checks the seeker
// and index, which needs at least one frame shown: the last frame's number is the count less one,
// so 30 frames give 29.
RunRecord PlayThrough(const Bytes& file, std::int32_t rate, bool seeking, bool sound) {
  Rig rig(file);
  rig.options.set_rate = rate;
  if (sound) rig.PlaySoundInRealTime();
  if (seeking) rig.EnableSeeking();
  rig.loop.RunPlayback(&rig.decoder);
  RunRecord record;
  record.frames = rig.PresentedFrames();
  for (const Presented& p : rig.presented) record.ticks.push_back(p.tick);
  record.command_states = rig.command_states;
  record.status_frames = rig.status_frames;
  record.pumps = rig.pumps;
  record.written = rig.wave.written_samples();
  if (seeking) {
    EXPECT_EQ(rig.seeker.shown_frame(), static_cast<std::uint32_t>(record.frames.size() - 1))
        << "the seeker was told of every frame";
    // At Max there is no time to spare: the index only keeps up with the frames shown.
    EXPECT_EQ(rig.index.finished(), rate != kRateMax);
  }
  return record;
}

TEST(PlaybackLoopSeekTest, WithoutSeeksTheLoopPlaysAsWithoutAnIndex) {
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t rate;
    bool sound;
  };
  const Case cases[] = {{"frame timer", Clip(30), kRateNormal, false},
                        {"half speed", Clip(12), kRateHalf, false},
                        {"max", Clip(30), kRateMax, false},
                        {"sound paces", ClipWithSound(30), kRateNormal, true},
                        {"sound ends early", ClipWithSound(30, 10), kRateNormal, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayThrough(c.file, c.rate, true, c.sound),
              PlayThrough(c.file, c.rate, false, c.sound));
  }
}

TEST(PlaybackLoopSeekTest, TheIndexIsBuiltInTheTimeTheLoopWouldWait) {
  Rig rig(Clip(200));
  rig.EnableSeeking();
  bool finished_early = false;
  std::uint32_t indexed_at_max = 0;
  rig.on_present = [&] {
    // The first two pictures share a tick, so by the third the loop has had to wait, and the whole
    // index fits into that time because indexing does not move the manual clock.
    if (rig.presented.size() == 3) finished_early = rig.index.finished();
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_TRUE(finished_early) << "200 small frames index within the first waits";

  // At Max there is no time to spare: the index follows playback and goes no further.
  Rig fast(Clip(200));
  fast.options.set_rate = kRateMax;
  fast.EnableSeeking();
  fast.on_present = [&] {
    if (fast.presented.size() == 3) indexed_at_max = fast.index.frame_count();
  };
  fast.loop.RunPlayback(&fast.decoder);
  EXPECT_LE(indexed_at_max, 4u);
}

TEST(PlaybackLoopSeekTest, ASeekWhilePausedShowsTheFrameAndPlayGoesOnFromIt) {
  Rig rig(ClipWithKeys(30, 10));
  rig.options.set_rate = kRateMax;
  rig.EnableSeeking();
  // Seeks count frames from 0 while the paint and the status line count from 1, so frame 14 is
  // painted 15 and shown as 15. The clip was ready but not playing, and a seek then leaves it
  // paused.
  EXPECT_EQ(rig.loop.Seek(&rig.decoder, {SeekRequest::Kind::kFrame, 14}), SeekOutcome::kDone);
  EXPECT_EQ(rig.session.state, PlaybackState::kPaused);
  EXPECT_EQ(rig.command_states.back(), PlaybackState::kPaused);
  EXPECT_EQ(rig.PresentedFrames(), std::vector<int>{15});
  EXPECT_EQ(rig.status_frames.back(), 15u);

  rig.loop.NextFrame(&rig.decoder);
  EXPECT_EQ(rig.PresentedFrames(), (std::vector<int>{15, 16})) << "one step, not two";
  rig.loop.RunPlayback(&rig.decoder);
  // Two pictures from the seek and the step, then frames 17 to 30, make 16.
  ASSERT_EQ(rig.presented.size(), 16u);
  EXPECT_EQ(rig.presented[2].frame, 17);
  EXPECT_EQ(rig.presented.back().frame, 30);
}

TEST(PlaybackLoopSeekTest, ASeekWhilePlayingRunsAtTheNextCheckAndPlayingGoesOn) {
  Rig rig(ClipWithKeys(30, 10));
  rig.EnableSeeking();
  rig.on_pump = [&] {
    // Asks on a pump while frame 3 is the newest picture. Once the seek has shown frame 25 the
    // count is 4, so the request is not made again. The frames decoded on the way from key frame
    // 21 are not presented.
    if (rig.presented.size() == 3 && rig.presented.back().frame == 3) {
      EXPECT_EQ(rig.loop.Seek(&rig.decoder, {SeekRequest::Kind::kFrame, 24}), SeekOutcome::kDone);
    }
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.PresentedFrames(), (std::vector<int>{1, 2, 3, 25, 26, 27, 28, 29, 30}));
  EXPECT_EQ(rig.session.state, PlaybackState::kStopped);
}

TEST(PlaybackLoopSeekTest, AStepBackWhilePlayingPausesOnTheFrameBefore) {
  Rig rig(Clip(30));
  rig.EnableSeeking();
  rig.on_pump = [&] {
    if (rig.presented.size() == 6 && rig.session.state == PlaybackState::kPlaying) {
      rig.loop.Seek(&rig.decoder, {SeekRequest::Kind::kStepBack, 0});
    }
  };
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.PresentedFrames(), (std::vector<int>{1, 2, 3, 4, 5, 6, 5}));
  EXPECT_EQ(rig.session.state, PlaybackState::kPaused);
  // The picture came from the seeker's cache, so the decoder still stands at frame 6 or later
  // while frame 5 is on screen. The next step must therefore show 6 and not 7.
  EXPECT_TRUE(rig.seeker.shown().from_cache);
  rig.on_pump = nullptr;

  // Going on decodes from the frame on screen, not from where the decoder was.
  rig.loop.NextFrame(&rig.decoder);
  EXPECT_EQ(rig.presented.back().frame, 6);
  EXPECT_EQ(rig.ShownFrame(), 6);
}

TEST(PlaybackLoopSeekTest, KeyFramesTimesAndTheStartAreFoundFromTheShownFrame) {
  struct Case {
    const char* name;
    std::int64_t from;  // frame shown first
    SeekRequest request;
    SeekOutcome outcome;
    std::uint32_t shown;
  };
  using K = SeekRequest::Kind;
  // Frames count from 0, with key frames at 0, 10 and 20, and times are in microseconds at 100 ms
  // a frame. Half a second on from 3 is 3 + 5 = 8, and 2.05 s falls within frame 20. Moves by a
  // time are held to frames 0 to 29, but a frame number past the end is refused and the shown
  // frame stays.
  const Case cases[] = {
      {"next key frame", 2, {K::kNextKeyFrame, 0}, SeekOutcome::kDone, 10},
      {"previous key frame", 13, {K::kPreviousKeyFrame, 0}, SeekOutcome::kDone, 10},
      {"previous from a key frame", 10, {K::kPreviousKeyFrame, 0}, SeekOutcome::kDone, 0},
      {"no key frame after the last", 25, {K::kNextKeyFrame, 0}, SeekOutcome::kNothingToDo, 25},
      {"half a second on", 3, {K::kBy, 500'000}, SeekOutcome::kDone, 8},
      {"five seconds back from near the start", 12, {K::kBy, -5'000'000}, SeekOutcome::kDone, 0},
      {"past the end: the last frame", 3, {K::kBy, 60'000'000}, SeekOutcome::kDone, 29},
      {"a time", 0, {K::kTime, 2'050'000}, SeekOutcome::kDone, 20},
      {"the start", 17, {K::kFrame, 0}, SeekOutcome::kDone, 0},
      {"a frame past the end", 3, {K::kFrame, 30}, SeekOutcome::kNotInFile, 3},
      {"a step back at the first frame", 0, {K::kStepBack, 0}, SeekOutcome::kNothingToDo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(ClipWithKeys(30, 10));
    rig.EnableSeeking();
    // A fresh Rig already stands at frame 0, so those cases start with nothing presented.
    if (c.from != 0) {
      ASSERT_EQ(rig.loop.Seek(&rig.decoder, {K::kFrame, c.from}), SeekOutcome::kDone);
    }
    EXPECT_EQ(rig.loop.Seek(&rig.decoder, c.request), c.outcome);
    EXPECT_EQ(rig.seeker.shown_frame(), c.shown);
    // A seek that does nothing presents nothing, and when it starts from frame 0 the list is still
    // empty, where `back()` would be undefined.
    if (c.outcome == SeekOutcome::kDone) {
      EXPECT_EQ(rig.presented.back().frame, static_cast<int>(c.shown) + 1);
    }
  }
}

TEST(PlaybackLoopSeekTest, SoundAfterASeekStartsWithWhatAPlayFromTheStartHasQueuedThere) {
  Rig rig(ClipWithSound(30, -1, 3));
  rig.PlaySoundInRealTime();
  rig.EnableSeeking();
  ASSERT_EQ(rig.loop.Seek(&rig.decoder, {SeekRequest::Kind::kFrame, 12}), SeekOutcome::kDone);
  // Copied before the run, because the run hands this sound to the device and the seeker's own
  // buffer need not keep it.
  const std::vector<std::int16_t> held(rig.seeker.held_sound().begin(),
                                       rig.seeker.held_sound().end());
  ASSERT_FALSE(held.empty());
  const std::int64_t after_held = rig.seeker.next_sound_sample();
  rig.on_present = [&] {
    if (rig.presented.size() == 2) {
      // The second picture is frame 14, and one chunk of 1024 samples stands before it in the
      // file, so the sound queued by then ends exactly one chunk after the held sound.
      EXPECT_EQ(rig.loop.figures().sound_end_sample, after_held + 1024)
          << "the held sound and the chunk before the frame after it";
    }
  };
  rig.loop.RunPlayback(&rig.decoder);
  // Must come before the comparison below, which reads as many samples from the device as were
  // held.
  ASSERT_GE(rig.wave.pcm().size(), held.size());
  EXPECT_TRUE(std::equal(held.begin(), held.end(), rig.wave.pcm().begin()))
      << "the first sound to reach the device is the held sound";
  EXPECT_EQ(rig.presented[1].frame, 14);
  EXPECT_EQ(rig.presented.back().frame, 30);
}

TEST(PlaybackLoopSeekTest, FiguresCountWhatWasDecodedShownAndDropped) {
  Rig rig(ClipWithKeys(30, 10));
  rig.options.set_rate = kRateMax;
  rig.EnableSeeking();
  ASSERT_EQ(rig.loop.Seek(&rig.decoder, {SeekRequest::Kind::kFrame, 14}), SeekOutcome::kDone);
  const std::uint32_t by_seek = rig.seeker.frames_decoded_by_last_seek();
  // Frame 14 needs key frame 10 and the P frames up to it: 10, 11, 12, 13 and 14, so at least
  // five.
  EXPECT_GE(by_seek, 5u);
  rig.loop.RunPlayback(&rig.decoder);
  EXPECT_EQ(rig.loop.figures().frames_shown, 1u + 15u) << "the seek's frame and the played ones";
  // Frames 15 to 29 are the 15 that the run decodes. The frames a seek decodes on its way count as
  // decoded, but only its target counts as shown, and the ones passed over do not count as
  // dropped.
  EXPECT_EQ(rig.loop.figures().frames_decoded, 15u + by_seek);
  EXPECT_EQ(rig.loop.figures().frames_dropped, 0u);
}

}  // namespace
}  // namespace velmora::testing
