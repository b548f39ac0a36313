// The playback clock: the frame timer, the audio clock and the decision to drop a B frame,
// on a clock that moves only when the test moves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media_decoder.h"
#include "tests/engine/decoder_rig.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

SolidFrame Solid(FrameKind kind, std::uint8_t fill) {
  SolidFrame frame;
  frame.kind = kind;
  frame.fill = fill;
  return frame;
}

// A silent stream of P frames after a key frame.
Bytes Frames(std::uint8_t rate_code, int count) {
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, rate_code, 16, 16).Frame(Solid(FrameKind::kKey, 1));
  for (int i = 1; i < count; ++i) s.Frame(Solid(FrameKind::kP, 2));
  return s.Take();
}

// Plays chunks until the next frame is ready.
void PlayToNextFrame(DecoderRig& rig) {
  for (int i = 0; i < 100; ++i) {
    DecodeError error;
    const DecodeResult result = rig.decoder.PlayNextChunk(error);
    ASSERT_NE(result, DecodeResult::kStop);
    if (result == DecodeResult::kFrameReady) return;
  }
  FAIL() << "no frame";
}

struct IntervalCase {
  std::string name;
  std::uint8_t rate_code;
  float speed_factor;
  std::int32_t interval;
};

class FrameTimerTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(FrameTimerTest, FramesAreDueOneIntervalApart) {
  const IntervalCase& c = GetParam();
  DecoderRig rig;
  rig.Attach(Frames(c.rate_code, 3));
  rig.decoder.Halt();
  rig.decoder.SetSpeedFactor(c.speed_factor);
  const std::int32_t interval = c.interval;

  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), interval);  // the first frame starts the timer
  EXPECT_EQ(rig.decoder.WaitTime(), interval);  // asking again does not move the deadline
  rig.clock.Advance(static_cast<std::uint32_t>(interval / 2));
  EXPECT_EQ(rig.decoder.WaitTime(), interval - interval / 2);

  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), 2 * interval - interval / 2);
  rig.clock.Advance(static_cast<std::uint32_t>(2 * interval));
  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), interval - interval / 2);
}

INSTANTIATE_TEST_SUITE_P(Clock, FrameTimerTest,
                         ::testing::Values(IntervalCase{"ten_fps_at_x1", 50, 1.0f, 100},
                                           IntervalCase{"ten_fps_at_half_speed", 50, 2.0f, 200},
                                           IntervalCase{"ten_fps_at_double_speed", 50, 0.5f, 50},
                                           IntervalCase{"fifteen_fps_at_x1", 75, 1.0f, 66},
                                           IntervalCase{"rate_code_0_never_waits", 0, 1.0f, 0},
                                           IntervalCase{"max_speed_never_waits", 50, 0.0f, 0}),
                         [](const auto& test_case) { return test_case.param.name; });

TEST(FrameTimerTest, LateFrameIsForgivenNotCaughtUp) {
  DecoderRig rig;
  rig.Attach(Frames(50, 4));
  rig.decoder.Halt();
  rig.decoder.SetSpeedFactor(1.0f);
  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), 100);  // due at 1100
  rig.clock.Set(1100);
  PlayToNextFrame(rig);
  rig.clock.Set(1500);  // the second frame, due at 1200, comes 300 ms late
  EXPECT_EQ(rig.decoder.WaitTime(), 0);
  EXPECT_EQ(rig.decoder.clock_deadline(), 1500u);
  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), 100);  // normal spacing from the late frame on
  EXPECT_EQ(rig.decoder.clock_deadline(), 1600u);
}

TEST(FrameTimerTest, EveryFrameSinceTheLastCallCounts) {
  DecoderRig rig;
  rig.Attach(Frames(50, 4));
  rig.decoder.Halt();
  rig.decoder.SetSpeedFactor(1.0f);
  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), 100);
  PlayToNextFrame(rig);
  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), 300);
  EXPECT_EQ(rig.decoder.last_frame_count(), 3);
}

TEST(FrameTimerTest, FileHeaderAndHaltRestartTheTimer) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1));
  s.FileHeader().Frame(Solid(FrameKind::kP, 2));
  rig.Attach(s.Take());
  rig.decoder.SetSpeedFactor(1.0f);
  PlayToNextFrame(rig);
  rig.decoder.WaitTime();
  ASSERT_NE(rig.decoder.clock_deadline(), 0u);

  DecodeError error;
  EXPECT_EQ(rig.decoder.PlayNextChunk(error), DecodeResult::kStreamStart);
  EXPECT_EQ(rig.decoder.clock_deadline(), 0u);
  EXPECT_EQ(rig.decoder.last_frame_count(), 0);

  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.WaitTime(), 100);
  rig.decoder.Halt();
  EXPECT_EQ(rig.decoder.clock_deadline(), 0u);
}

// A counter that restarted (a file header met by DecodeNextChunk alone) counts as one frame.
TEST(FrameTimerTest, CounterBelowTheLastCountCountsOneFrame) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(1, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1));
  s.Frame(Solid(FrameKind::kP, 1)).Frame(Solid(FrameKind::kP, 1));
  s.FileHeader().Frame(Solid(FrameKind::kP, 2));
  rig.Attach(s.Take());
  rig.decoder.SetSpeedFactor(1.0f);
  for (int i = 0; i < 5; ++i) rig.Next();
  EXPECT_EQ(rig.decoder.WaitTime(), 100);
  rig.Next();
  rig.Next();  // frame counter 1, last frame count 3
  EXPECT_EQ(rig.decoder.WaitTime(), 200);
}

// The frame held back by a stream with B frames is flushed at the end of the data: it counts
// once, the clock spaces it like any other frame, and the stop after it changes nothing; the
// next pass starts counting from 0 again.
TEST(FrameTimerTest, FlushedFrameCountsOnceAndTheNextPassStartsFromZero) {
  DecoderRig rig;
  StreamBuilder s;
  s.FileHeader().VideoHeader(2, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1));
  s.Frame(Solid(FrameKind::kP, 2)).Frame(Solid(FrameKind::kB, 3)).Frame(Solid(FrameKind::kP, 4));
  rig.Attach(s.Take());
  rig.decoder.Halt();
  rig.decoder.SetSpeedFactor(1.0f);
  for (int frame = 1; frame <= 3; ++frame) {
    PlayToNextFrame(rig);
    rig.decoder.WaitTime();
  }
  EXPECT_EQ(rig.decoder.frame_counter(), 3);
  const std::uint32_t before_flush = rig.decoder.clock_deadline();

  PlayToNextFrame(rig);  // the flush: P4, held back until the end
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 4));
  EXPECT_EQ(rig.decoder.frame_counter(), 4);
  rig.decoder.WaitTime();
  EXPECT_EQ(rig.decoder.clock_deadline(), before_flush + 100);
  EXPECT_EQ(rig.decoder.last_frame_count(), 4);

  DecodeError error;
  EXPECT_EQ(rig.decoder.PlayNextChunk(error), DecodeResult::kStop);
  EXPECT_EQ(rig.decoder.PlayNextChunk(error), DecodeResult::kStop);
  EXPECT_EQ(rig.decoder.frame_counter(), 4);
  rig.decoder.WaitTime();
  EXPECT_EQ(rig.decoder.clock_deadline(), before_flush + 100);

  rig.decoder.RewindAndPrime();  // Loop: the next pass
  EXPECT_EQ(rig.decoder.PlayNextChunk(error), DecodeResult::kStreamStart);
  EXPECT_EQ(rig.decoder.frame_counter(), 0);
  EXPECT_EQ(rig.decoder.last_frame_count(), 0);
  PlayToNextFrame(rig);
  EXPECT_EQ(rig.decoder.frame_counter(), 1);
}

// ---------------------------------------------------------------------------------------------
// Sound at 11025 Hz with 1024 samples per chunk.

constexpr int kChunk = 1024;

Bytes SoundAndBFrames(int audio_chunks) {
  AudioStreamFields fields;
  fields.codec_kind = 1;
  fields.rate_code = 3;  // 11025 Hz
  fields.coded_samples_per_chunk = kChunk;
  StreamBuilder s;
  s.FileHeader().AudioHeader(fields).VideoHeader(2, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
  for (int i = 0; i < audio_chunks; ++i) s.AudioChunk(G726BareChunk(kChunk));
  s.Frame(Solid(FrameKind::kB, 3)).Frame(Solid(FrameKind::kP, 4));
  return s.Take();
}

struct Played {
  DecodeResult result;
  std::uint16_t frame_counter;
};

Played PlayOne(DecoderRig& rig) {
  DecodeError error;
  const DecodeResult result = rig.decoder.PlayNextChunk(error);
  return {result, rig.decoder.frame_counter()};
}

struct AudioLeadCase {
  std::uint32_t queued;
  std::int32_t wait;
};

class AudioClockTest : public ::testing::TestWithParam<AudioLeadCase> {};

TEST_P(AudioClockTest, WaitIsTheSoundBeyondTwoChunks) {
  DecoderRig rig;
  rig.Attach(SoundAndBFrames(4));
  rig.decoder.SetSpeedFactor(1.0f);
  for (int i = 0; i < 5; ++i) PlayOne(rig);  // headers and two frames, one of them ready
  rig.decoder.WaitTime();                    // no sound yet: the frame timer runs
  ASSERT_NE(rig.decoder.clock_deadline(), 0u);
  for (int i = 0; i < 4; ++i) PlayOne(rig);
  ASSERT_EQ(rig.wave.written_samples(), 4u * kChunk);
  rig.wave.SetPlayedPosition(4 * kChunk - GetParam().queued);
  EXPECT_EQ(rig.decoder.WaitTime(), GetParam().wait);
  EXPECT_EQ(rig.decoder.clock_deadline(), 0u);  // while sound plays it is the clock
}

// The loop holds back after a frame while more than 100 ms are left: from 3162 samples on.
INSTANTIATE_TEST_SUITE_P(Clock, AudioClockTest,
                         ::testing::Values(AudioLeadCase{4096, 185}, AudioLeadCase{3162, 101},
                                           AudioLeadCase{3161, 100}, AudioLeadCase{2048, 0},
                                           AudioLeadCase{1000, -95}));

struct DropDecisionCase {
  std::string name;
  bool sound_on;
  std::uint32_t queued_after_chunk;
  bool drop;
};

class DropDecisionTest : public ::testing::TestWithParam<DropDecisionCase> {};

TEST_P(DropDecisionTest, BFrameAfterAShortQueueIsDropped) {
  const DropDecisionCase& c = GetParam();
  DecoderRig rig;
  rig.Attach(SoundAndBFrames(3));
  rig.decoder.SetAudioRequested(c.sound_on);
  for (int i = 0; i < 7; ++i) PlayOne(rig);  // up to the second audio chunk
  rig.wave.SetPlayedPosition(3 * kChunk - c.queued_after_chunk);
  const Played audio = PlayOne(rig);
  EXPECT_EQ(audio.result, c.sound_on ? DecodeResult::kAudioChunk : DecodeResult::kHandled);
  EXPECT_EQ(rig.decoder.drop_next_b_frame(), c.drop);

  // The B frame: dropped (skipped, yet counted) or shown; either way the flag is clear again.
  const Played b_frame = PlayOne(rig);
  EXPECT_EQ(b_frame.result, c.drop ? DecodeResult::kHandled : DecodeResult::kFrameReady);
  EXPECT_EQ(b_frame.frame_counter, 2);
  EXPECT_FALSE(rig.decoder.drop_next_b_frame());
}

// 1024 samples are 92 ms; with 100 ms more that is 192 ms, which 2117 samples reach.
INSTANTIATE_TEST_SUITE_P(Clock, DropDecisionTest,
                         ::testing::Values(DropDecisionCase{"just_short", true, 2116, true},
                                           DropDecisionCase{"just_enough", true, 2117, false},
                                           DropDecisionCase{"everything_played", true, 0, true},
                                           DropDecisionCase{"sound_off", false, 0, false}),
                         [](const auto& test_case) { return test_case.param.name; });

// No sound can play, so the audio chunk queued nothing: the frame timer is the clock and the
// B frame that follows is shown, not dropped.
struct UnplayableSoundCase {
  std::string name;
  std::uint8_t rate_code;
  std::uint16_t samples_per_chunk;
  bool device_fails_to_open;
  bool write_refused;
};

class UnplayableSoundTest : public ::testing::TestWithParam<UnplayableSoundCase> {};

TEST_P(UnplayableSoundTest, BFrameAfterAChunkThatWasNotQueuedIsShown) {
  const UnplayableSoundCase& c = GetParam();
  AudioStreamFields fields;
  fields.rate_code = c.rate_code;
  fields.coded_samples_per_chunk = c.samples_per_chunk;
  StreamBuilder s;
  s.FileHeader().AudioHeader(fields).VideoHeader(2, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, 1)).Frame(Solid(FrameKind::kP, 2));
  s.AudioChunk(G726BareChunk(c.samples_per_chunk));
  s.Frame(Solid(FrameKind::kB, 3)).Frame(Solid(FrameKind::kP, 4));
  DecoderRig rig;
  rig.Attach(s.Take());
  rig.wave.fail_open = c.device_fails_to_open;
  rig.wave.fail_write = c.write_refused;
  rig.decoder.SetSpeedFactor(1.0f);
  for (int i = 0; i < 5; ++i) PlayOne(rig);
  ASSERT_TRUE(rig.decoder.audio_enabled());

  EXPECT_EQ(PlayOne(rig).result, DecodeResult::kAudioChunk);
  EXPECT_EQ(rig.decoder.audio_output()->QueuedSamples(), 0u);
  EXPECT_FALSE(rig.decoder.last_audio_chunk_queued());
  EXPECT_FALSE(rig.decoder.drop_next_b_frame());
  const Played b_frame = PlayOne(rig);
  EXPECT_EQ(b_frame.result, DecodeResult::kFrameReady);
  EXPECT_EQ(b_frame.frame_counter, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, UnplayableSoundTest,
    ::testing::Values(UnplayableSoundCase{"device_fails_to_open", 2, 100, true, false},
                      UnplayableSoundCase{"zero_hz_stream", 0, 100, false, false},
                      UnplayableSoundCase{"zero_sample_chunks", 2, 0, false, false},
                      UnplayableSoundCase{"write_refused", 2, 100, false, true}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(DropDecisionTest, StopKeepsTheFlag) {
  DecoderRig rig;
  rig.Attach(StreamBuilder().FileHeader().Take());
  PlayOne(rig);
  rig.decoder.set_drop_next_b_frame(true);
  EXPECT_EQ(PlayOne(rig).result, DecodeResult::kStop);
  EXPECT_TRUE(rig.decoder.drop_next_b_frame());
}

TEST(HaltTest, SwitchesSoundOffButKeepsTheWish) {
  DecoderRig rig;
  rig.Attach(SoundAndBFrames(2));
  for (int i = 0; i < 6; ++i) PlayOne(rig);
  ASSERT_TRUE(rig.wave.is_open());
  rig.decoder.Halt();
  EXPECT_FALSE(rig.wave.is_open());
  EXPECT_FALSE(rig.decoder.audio_enabled());
  EXPECT_TRUE(rig.decoder.audio_requested());
  EXPECT_EQ(rig.decoder.audio_output()->QueuedSamples(), 0u);
}

// A pause or stop starts the next run afresh: a drop decided before it does not carry over.
TEST(HaltTest, ClearsTheDropFlag) {
  DecoderRig rig;
  rig.Attach(SoundAndBFrames(1));
  for (int i = 0; i < 5; ++i) PlayOne(rig);
  rig.wave.SetPlayedPosition(kChunk);  // the chunk plays out at once: the queue runs dry
  ASSERT_EQ(PlayOne(rig).result, DecodeResult::kAudioChunk);
  ASSERT_TRUE(rig.decoder.drop_next_b_frame());
  rig.decoder.Halt();
  EXPECT_FALSE(rig.decoder.drop_next_b_frame());
  EXPECT_EQ(PlayOne(rig).result, DecodeResult::kFrameReady);  // the B frame
}

}  // namespace
}  // namespace velmora::testing
