// Seeks and steps on clips made by the encoder, with B frames, key frames every few frames,
// palette changes at a scene cut and drift, and sound of each coding (rate doubling among
// them, whose filter runs on from chunk to chunk): every frame reached by a seek, a step back
// or a step forward shows exactly what a play from the start shows there, and the sound held
// by the seek followed by the sound decoded on is the play's sound from that frame's time on.
#include "engine/frame_seeker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "encoder/media_encoder.h"
#include "encoder/wav_reader.h"
#include "tests/encoder/clip_decoder.h"
#include "tests/encoder/synthetic_clip.h"
#include "tests/encoder/temp_dir.h"
#include "tests/engine/reference_play.h"

namespace velmora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ClipCase {
  std::string name;
  int format_version;
  int b_frames;
  int key_interval;
  encoder::AudioCoding audio;
  bool rate_doubling;
  int sample_rate;
};

std::vector<ClipCase> ClipCases() {
  using encoder::AudioCoding;
  return {
      {"v3_b2_ima4_doubled", 3, 2, 5, AudioCoding::kIma4, true, 0},
      {"v3_b3_ima3", 3, 3, 6, AudioCoding::kIma3, false, 16000},
      {"v2_b0_g726_primed_doubled", 2, 0, 7, AudioCoding::kG726, true, 0},
      {"v1_b2_g726", 1, 2, 4, AudioCoding::kG726, false, 8000},
  };
}

constexpr int kFrames = 30;

Bytes EncodeClip(const ClipCase& c) {
  test::TempDir dir;
  std::vector<short> pcm(22050 * 4);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const double t = static_cast<double>(i);
    pcm[i] = static_cast<short>(6000 * std::sin(t * 0.031) + 3000 * std::sin(t * 0.17));
  }
  EXPECT_TRUE(encoder::WriteWavFile(dir.File("s.wav"), 22050, pcm).ok());
  encoder::EncodeOptions options;
  options.input = test::WriteSyntheticClip(dir.File("f%04d.png"), 40, 24, kFrames, 15);
  options.output = dir.File("clip.vlm");
  options.format_version = c.format_version;
  options.b_frames = c.b_frames;
  options.key_interval = c.key_interval;
  options.fps = 10;
  options.audio_path = dir.File("s.wav");
  options.audio_coding = c.audio;
  options.rate_doubling = c.rate_doubling;
  options.sample_rate = c.sample_rate;
  encoder::EncodeSummary summary;
  const encoder::Status status = encoder::EncodeMedia(options, nullptr, summary);
  EXPECT_TRUE(status.ok()) << status.message();
  return test::ReadWholeFile(options.output);
}

// A player's decoder on the clip, with the index and the seeker beside it.
struct SeekRig {
  explicit SeekRig(const Bytes& bytes) : source(rig.Attach(bytes)) { rig.decoder.RewindAndPrime(); }
  DecoderRig rig;
  TrackingSource& source;
  FileIndex index;
  FrameSeeker seeker{rig.decoder, index};
};

std::vector<std::int16_t> Flatten(const std::vector<std::vector<std::int16_t>>& chunks) {
  std::vector<std::int16_t> all;
  for (const auto& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

class SeekClipTest : public ::testing::TestWithParam<ClipCase> {
 protected:
  static void SetUpTestSuite() {
    for (const ClipCase& c : ClipCases()) {
      Clip& clip = clips()[c.name];
      clip.bytes = EncodeClip(c);
      clip.play = PlayFromStart(clip.bytes);
    }
  }
  struct Clip {
    Bytes bytes;
    ReferencePlay play;
  };
  static std::map<std::string, Clip>& clips() {
    static std::map<std::string, Clip> all;
    return all;
  }
  const Clip& clip() const { return clips().at(GetParam().name); }

  static void ExpectShows(const FrameSeeker& seeker, const ReferencePlay& play, std::uint32_t n) {
    const ShownPicture& shown = seeker.shown();
    ASSERT_EQ(shown.frame, n);
    ASSERT_NE(shown.colours, nullptr);
    EXPECT_TRUE(
        SamePicture(play.frames[n], shown.indices,
                    static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height),
                    *shown.colours))
        << "frame " << n;
  }
};

TEST_P(SeekClipTest, SeekToEveryFrameShowsTheFrameOfAPlay) {
  const ReferencePlay& play = clip().play;
  ASSERT_TRUE(play.complete);
  ASSERT_EQ(play.frames.size(), static_cast<std::size_t>(kFrames));
  SeekRig rig(clip().bytes);
  // Backwards, forwards, and in leaps both ways: every state a seek can start from.
  std::vector<std::uint32_t> order;
  for (std::uint32_t n = kFrames; n-- > 0;) order.push_back(n);
  for (std::uint32_t n = 0; n < kFrames; ++n) order.push_back(n);
  for (std::uint32_t n = 0; n < kFrames; ++n) order.push_back((n * 7 + 3) % kFrames);
  for (const std::uint32_t n : order) {
    ASSERT_EQ(rig.seeker.SeekToFrame(n), SeekOutcome::kDone) << "frame " << n;
    ExpectShows(rig.seeker, play, n);
    EXPECT_FALSE(rig.seeker.shown().from_cache);
  }
  // The clip gives seek points beyond the start, so seeks start at key frames.
  EXPECT_GT(rig.index.seek_points().size(), 2u);
  EXPECT_EQ(rig.seeker.SeekToFrame(kFrames), SeekOutcome::kNotInFile);
}

TEST_P(SeekClipTest, AfterASeekThePictureAndSoundGoOnAsInAPlay) {
  const ReferencePlay& play = clip().play;
  const std::vector<std::int16_t> sound = Flatten(play.audio_chunks);
  for (const std::uint32_t n : {0u, 4u, 11u, 16u, 23u, 29u}) {
    SCOPED_TRACE("seek to " + std::to_string(n));
    SeekRig rig(clip().bytes);
    rig.seeker.SeekToFrame(kFrames - 1);  // from somewhere else
    ASSERT_EQ(rig.seeker.SeekToFrame(n), SeekOutcome::kDone);
    const std::vector<std::int16_t> held(rig.seeker.held_sound().begin(),
                                         rig.seeker.held_sound().end());

    CollectingCapture after;
    rig.rig.decoder.SetAudioCapture(&after);
    std::uint32_t next = n + 1;
    for (Step step = rig.rig.Next(); step.result != DecodeResult::kStop; step = rig.rig.Next()) {
      if (step.result != DecodeResult::kFrameReady) continue;
      ASSERT_LT(next, play.frames.size());
      EXPECT_EQ(rig.rig.OutputFrame(), play.frames[next].indices) << "frame " << next;
      ++next;
    }
    EXPECT_EQ(next, play.frames.size());

    // The sound from the frame's time on: what the seek holds, then what decoding on gives.
    // The sample playing when the frame shows: n frames at 10 a second.
    const std::int64_t target = std::int64_t{n} * rig.index.AudioTimingAt(n).sample_rate / 10;
    EXPECT_EQ(rig.index.SoundSampleAt(n), target);
    std::vector<std::int16_t> heard = held;
    const std::vector<std::int16_t> rest = Flatten(after.chunks);
    heard.insert(heard.end(), rest.begin(), rest.end());
    ASSERT_LE(static_cast<std::size_t>(target), sound.size());
    const std::vector<std::int16_t> expected(sound.begin() + target, sound.end());
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
    // The file places its sound ahead of the pictures, so a seek holds some.
    if (static_cast<std::size_t>(target) + 4000 < sound.size()) {
      EXPECT_FALSE(held.empty());
    }
  }
}

TEST_P(SeekClipTest, StepBackFromEveryFrameShowsTheFrameBeforeIt) {
  const ReferencePlay& play = clip().play;
  // The cache holding everything, nothing (every step decodes), and a few frames.
  for (const std::size_t frames_kept : {std::size_t{100}, std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE("cache of " + std::to_string(frames_kept) + " frames");
    SeekRig rig(clip().bytes);
    rig.seeker.SetCacheLimit(frames_kept * (40 * 24 + sizeof(RgbTable)));
    ASSERT_EQ(rig.seeker.SeekToFrame(kFrames - 1), SeekOutcome::kDone);
    for (std::uint32_t n = kFrames - 1; n-- > 0;) {
      ASSERT_EQ(rig.seeker.StepBack(), SeekOutcome::kDone);
      ExpectShows(rig.seeker, play, n);
    }
    EXPECT_EQ(rig.seeker.StepBack(), SeekOutcome::kNothingToDo);
    ExpectShows(rig.seeker, play, 0);
    // Forward again to the end, through the cache and then by decoding.
    for (std::uint32_t n = 1; n < kFrames; ++n) {
      ASSERT_EQ(rig.seeker.StepForward(), SeekOutcome::kDone);
      ExpectShows(rig.seeker, play, n);
    }
  }
}

TEST_P(SeekClipTest, StepsBackFromCacheThenSyncedDecoderPlaysOn) {
  const ReferencePlay& play = clip().play;
  SeekRig rig(clip().bytes);
  // Played from the start, every frame noted as the playback loop notes it.
  DecoderRig& player = rig.rig;
  std::uint32_t shown = 0;
  for (Step step = player.Next(); step.result != DecodeResult::kStop; step = player.Next()) {
    if (step.result != DecodeResult::kFrameReady) continue;
    rig.index.IndexSome(rig.source, IndexBudget{4});
    rig.seeker.NoteFramePresented();
    ASSERT_EQ(rig.seeker.shown_frame(), shown++);
    if (shown == 20) break;
  }
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rig.seeker.StepBack(), SeekOutcome::kDone);
  EXPECT_TRUE(rig.seeker.shown().from_cache);
  ExpectShows(rig.seeker, play, 14);
  ASSERT_EQ(rig.seeker.SyncDecoder(), SeekOutcome::kDone);
  EXPECT_EQ(rig.seeker.decoder_frame(), 14u);
  EXPECT_EQ(player.OutputFrame(), play.frames[14].indices);
  std::uint32_t next = 15;
  for (Step step = player.Next(); step.result != DecodeResult::kStop; step = player.Next()) {
    if (step.result == DecodeResult::kFrameReady) {
      EXPECT_EQ(player.OutputFrame(), play.frames[next++].indices);
    }
  }
  EXPECT_EQ(next, static_cast<std::uint32_t>(kFrames));
}

TEST_P(SeekClipTest, CutClipSeeksUpToTheCut) {
  const Bytes& bytes = clip().bytes;
  const Bytes part(bytes.begin(),
                   bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 3));
  const ReferencePlay play = PlayFromStart(part);
  ASSERT_FALSE(play.frames.empty());
  SeekRig rig(part);
  const auto last = static_cast<std::uint32_t>(play.frames.size() - 1);
  ASSERT_EQ(rig.seeker.SeekToFrame(last), SeekOutcome::kDone);
  ExpectShows(rig.seeker, play, last);
  EXPECT_EQ(rig.index.status(), IndexStatus::kDamaged);
  EXPECT_EQ(rig.seeker.SeekToFrame(last + 1), SeekOutcome::kNotInFile);
  ASSERT_EQ(rig.seeker.SeekToFrame(0), SeekOutcome::kDone);
  ExpectShows(rig.seeker, play, 0);
}

INSTANTIATE_TEST_SUITE_P(EncoderClips, SeekClipTest, ::testing::ValuesIn(ClipCases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(SeekQueueTest, HeldSoundIsQueuedOnceWhenSoundIsOn) {
  const Bytes bytes = EncodeClip(ClipCases()[1]);
  SeekRig rig(bytes);
  ASSERT_EQ(rig.seeker.SeekToFrame(12), SeekOutcome::kDone);
  const std::size_t held = rig.seeker.held_sound().size();
  ASSERT_GT(held, 0u);
  rig.rig.decoder.SetAudioRequested(true);
  ASSERT_TRUE(rig.rig.decoder.audio_enabled());
  EXPECT_TRUE(rig.seeker.QueueSeekSound());
  EXPECT_EQ(rig.rig.decoder.audio_output()->QueuedSamples(), held);
  EXPECT_FALSE(rig.seeker.QueueSeekSound());  // nothing held any more
}

}  // namespace
}  // namespace velmora::testing
