// The real SDL2 device under SDL's disk driver: a clip played the way the player plays it (sound
// on at x1, each chunk paced by the audio clock) reaches the device as exactly the samples that
// `vlm decode --wav` writes for it, in order. The device adds nothing but the silence it plays
// while its queue is empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/g726_encoder.h"
#include "container/memory_media_source.h"
#include "engine/media_decoder.h"
#include "engine/open_media.h"
#include "platform/desktop/sdl_wave_out.h"
#include "platform/desktop/steady_clock.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "platform/memory/scripted_wave_out.h"
#include "tests/audio/sdl_disk_driver.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// A clip opened on a true-colour screen, with sound on.
struct OpenClip {
  OpenClip(const Bytes& clip, WaveOutPort& wave, Clock& clock)
      : decoder(PlaybackPorts{screen, wave, clock}) {
    screen.SetMode(32, false);
    EXPECT_EQ(OpenMediaSource(decoder, std::make_unique<MemoryMediaSource>(clip), "clip.vlm",
                              [](std::string_view) { return true; }),
              OpenOutcome::kOpened);
    decoder.SetAudioRequested(true);
  }
  MemoryPaletteScreen screen;
  MediaDecoder decoder;
};

// The sound of a clip as `vlm decode --wav` gets it: every chunk decoded in turn, on a device
// that plays each buffer at once.
std::vector<std::int16_t> DecodedSound(const Bytes& clip) {
  ScriptedWaveOut wave;
  ManualClock clock;
  OpenClip open(clip, wave, clock);
  MediaDecoder& decoder = open.decoder;
  decoder.SetSpeedFactor(0.0f);
  DecodeError error = DecodeError::kNone;
  while (decoder.DecodeNextChunk(error) != DecodeResult::kStop) {
    wave.Play(std::numeric_limits<std::uint32_t>::max());
  }
  return wave.pcm();
}

struct PlaybackCase {
  std::string name;
  Bytes (*clip)();
  std::size_t sound_samples;
  // The device takes a buffer this often instead of in real time.
  std::optional<int> milliseconds_per_buffer;
  // The loop stalls this long after every 20th audio chunk, so that the device runs dry.
  std::uint32_t stall_milliseconds;
};

// Plays a clip through SDL as the playback loop does at x1 with sound, and returns what the
// device wrote.
std::vector<std::int16_t> PlayedThroughSdl(const Bytes& clip, const PlaybackCase& c) {
  const SdlDiskDriver disk("sdl_playback", c.milliseconds_per_buffer);
  SdlWaveOut wave;
  SteadyClock clock;
  OpenClip open(clip, wave, clock);
  MediaDecoder& decoder = open.decoder;
  decoder.Halt();  // as a run starts; then the loop asks for sound
  decoder.SetAudioRequested(true);
  decoder.SetSpeedFactor(1.0f);
  DecodeError error = DecodeError::kNone;
  int audio_chunks = 0;
  for (DecodeResult result; (result = decoder.PlayNextChunk(error)) != DecodeResult::kStop;) {
    if (result != DecodeResult::kFrameReady && result != DecodeResult::kAudioChunk) continue;
    if (result == DecodeResult::kAudioChunk && ++audio_chunks % 20 == 0) {
      clock.Sleep(c.stall_milliseconds);
    }
    const std::int32_t threshold = result == DecodeResult::kFrameReady ? 100 : 200;
    while (decoder.WaitTime() > threshold) clock.Sleep(2);
  }
  EXPECT_TRUE(wave.device_id() != 0) << "the device did not open";
  // The end of the sound plays out before the device closes.
  for (int wait = 0; wait < 5000 && decoder.audio_output()->QueuedSamples() > 0; ++wait) {
    clock.Sleep(2);
  }
  EXPECT_EQ(decoder.audio_output()->QueuedSamples(), 0u);
  decoder.SwitchAudioOff();
  return disk.Samples();
}

// Whether the device wrote exactly `sound`, in order, with only runs of silence added; counts the
// silence added between the first and the last sample of the sound. Every sample of the
// device's is either the next one of the sound or a 0 it added; taking the match first whenever
// both fit is always right, since the two choices differ only in which 0 counts as added.
::testing::AssertionResult IsTheSoundWithSilenceAdded(const std::vector<std::int16_t>& sound,
                                                      const std::vector<std::int16_t>& device,
                                                      std::size_t& added_within) {
  std::size_t next = 0;
  std::size_t added = 0;
  added_within = 0;
  for (std::size_t at = 0; at < device.size(); ++at) {
    if (next < sound.size() && device[at] == sound[next]) {
      ++next;
    } else if (device[at] == 0) {
      ++added;
      if (next > 0 && next < sound.size()) ++added_within;
    } else {
      return ::testing::AssertionFailure()
             << "device sample " << at << " is " << device[at] << " where sound sample " << next
             << " of " << sound.size() << " is " << (next < sound.size() ? sound[next] : 0);
    }
  }
  if (next != sound.size()) {
    return ::testing::AssertionFailure()
           << "the device wrote only " << next << " of " << sound.size() << " sound samples";
  }
  ::testing::Test::RecordProperty("silence_added", std::to_string(added));
  ::testing::Test::RecordProperty("silence_added_within_the_sound", std::to_string(added_within));
  return ::testing::AssertionSuccess();
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second of a voice-like tone in G.726 at 8000 Hz, 400 samples a chunk, two chunks to each
// frame of a 10 fps stream with B frames.
Bytes ToneClip() {
  constexpr int kChunk = 400;
  AudioStreamFields audio;
  audio.codec_kind = 1;
  audio.rate_code = 2;
  audio.coded_samples_per_chunk = kChunk;
  StreamBuilder s;
  s.FileHeader().AudioHeader(audio).VideoHeader(2, 50, 16, 16);
  std::vector<std::int16_t> tone(kChunk);
  std::vector<std::uint8_t> coded(G726CodeBytes(kChunk));
  for (int frame = 0; frame < 10; ++frame) {
    SolidFrame picture;
    picture.kind = frame == 0 ? FrameKind::kKey : (frame % 2 ? FrameKind::kP : FrameKind::kB);
    picture.fill = static_cast<std::uint8_t>(frame + 1);
    s.Frame(picture);
    for (int chunk = 0; chunk < 2; ++chunk) {
      for (int i = 0; i < kChunk; ++i) {
        const double t = (frame * 2 + chunk) * kChunk + i;
        tone[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            6000.0 * std::sin(t * 0.31) + 2500.0 * std::sin(t * 0.047) + 300.0);
      }
      EncodeG726BareChunk(tone, coded);
      s.AudioChunk(coded);
    }
  }
  return s.Take();
}

class SdlPlaybackTest : public ::testing::TestWithParam<PlaybackCase> {};

TEST_P(SdlPlaybackTest, TheDeviceGetsTheSoundOfVlmDecodeInOrder) {
  if (!SdlDiskDriver::Available()) GTEST_SKIP() << "SDL was built without its disk driver";
  const PlaybackCase& c = GetParam();
  const Bytes clip = c.clip();
  ASSERT_FALSE(clip.empty());
  const std::vector<std::int16_t> sound = DecodedSound(clip);
  ASSERT_EQ(sound.size(), c.sound_samples);
  std::size_t added_within = 0;
  EXPECT_TRUE(IsTheSoundWithSilenceAdded(sound, PlayedThroughSdl(clip, c), added_within));
  // The stalls show that the silence of a device that ran dry is told apart from the sound.
  if (c.stall_milliseconds > 0) {
    EXPECT_GT(added_within, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sdl, SdlPlaybackTest,
    ::testing::Values(
        // The demo's spoken IMA sound, 182 chunks of 1104 samples at 11025 Hz, on a device
        // that takes a buffer every millisecond; the loop stalls now and then, longer than the
        // ten buffers of the queue last, so the device runs dry and plays silence between them.
        PlaybackCase{"demo_clip_on_a_fast_device_that_runs_dry",
                     [] { return ReadFile(VELMORA_DEMO_CLIP); }, 182 * 1104, 1, 60},
        // Our own clip in real time, paced by the audio clock as the player paces it.
        PlaybackCase{"tone_clip_in_real_time", ToneClip, 20 * 400, std::nullopt, 0}),
    [](const auto& test_case) { return test_case.param.name; });

}  // namespace
}  // namespace velmora::testing
