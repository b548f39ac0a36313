#include "platform/desktop/sdl_wave_out.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "platform/desktop/steady_clock.h"
#include "tests/audio/sdl_disk_driver.h"

namespace velmora::testing {
namespace {

TEST(SdlWaveOut, OpeningWithoutADeviceFailsCleanly) {
  ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
  SdlWaveOut device;
  EXPECT_FALSE(device.Open({22050, 16, 1}));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_FALSE(device.PlayedSamples().has_value());
  SteadyClock clock;
  AudioOutput output(device, clock);
  ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 22050, 100));
  EXPECT_TRUE(output.AcquireBuffer(100).empty());
  EXPECT_EQ(output.QueuedSamples(), 0u);
}

TEST(SdlWaveOut, RefusesFormatsItDoesNotPlay) {
  SdlWaveOut device;
  EXPECT_FALSE(device.Open({22050, 16, 2}));
  EXPECT_FALSE(device.Open({22050, 8, 1}));
  EXPECT_FALSE(device.Open({0, 16, 1}));
}

// SDL's disk driver writes what the device plays to a file, silence included whenever the
// queue runs dry; the queued PCM must be in it exactly, as one contiguous run.
TEST(SdlWaveOut, TheDiskDriverWritesExactlyTheQueuedPcm) {
  if (!SdlDiskDriver::Available()) GTEST_SKIP() << "SDL was built without its disk driver";
  const SdlDiskDriver disk("sdl_disk", 1);  // 1 ms per device buffer, not real time

  std::vector<std::int16_t> queued;
  {
    SdlWaveOut device;
    SteadyClock clock;
    AudioOutput output(device, clock);
    ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 44100, 1000));
    for (int chunk = 0; chunk < 12; ++chunk) {
      const auto buffer = output.AcquireBuffer(1000);
      ASSERT_EQ(buffer.size(), 1000u) << chunk;
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        // Never zero, so that no sample of ours passes for the driver's silence.
        buffer[i] =
            static_cast<std::int16_t>(((chunk * 1000 + static_cast<int>(i)) * 37) % 30000 + 1);
        queued.push_back(buffer[i]);
      }
      ASSERT_TRUE(output.SubmitBuffer());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.QueuedSamples() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(output.QueuedSamples(), 0u);
    // The device writes the buffer it took last before it waits again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    output.Stop();
  }

  const std::vector<std::int16_t> written = disk.Samples();
  const auto run = std::search(written.begin(), written.end(), queued.begin(), queued.end());
  ASSERT_NE(run, written.end()) << "queued PCM not found in " << written.size() << " samples";
  // Everything else is silence.
  EXPECT_TRUE(std::all_of(written.begin(), run, [](std::int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::all_of(run + static_cast<std::ptrdiff_t>(queued.size()), written.end(),
                          [](std::int16_t s) { return s == 0; }));
}

// ---------------------------------------------------------------------------------------------
// The position as heard: a device buffer behind what SDL has taken, then played out in time.

// 8000 Hz and a 512-sample device buffer: each buffer plays for 64 ms, 8 samples a millisecond.
TEST(HeardPosition, FollowsWhatWasTakenOneDeviceBufferBehindThenPlaysItOut) {
  struct Look {
    const char* what;
    std::uint64_t taken;
    std::uint64_t now_ms;
    std::uint64_t heard;
  };
  const Look looks[] = {
      {"nothing taken", 0, 5, 0},
      {"the first buffer taken has only begun to play", 512, 10, 0},
      {"half of it later", 512, 42, 256},
      {"all of it", 512, 74, 512},
      {"and no further: nothing more was taken", 512, 900, 512},
      {"more after the sound ran dry starts where it rested", 1024, 1000, 512},
      {"and plays out in time", 1024, 1016, 640},
      {"several buffers taken at once: one buffer behind at once", 3072, 1020, 2560},
      {"a take seen before the last buffer played out does not move it back", 3100, 1030, 2640},
      {"and it plays on from there", 3100, 1040, 2720},
      {"time that stands still changes nothing", 3100, 1040, 2720},
      {"a clock that went back changes nothing", 3100, 1000, 2720},
      {"nor does a take seen on it", 3200, 1000, 2720},
      {"which plays on from the latest time seen", 3200, 1050, 2800},
  };
  HeardPosition heard;
  heard.Start(8000, 512);
  for (const Look& look : looks) {
    EXPECT_EQ(heard.Update(look.taken, look.now_ms * 1000), look.heard) << look.what;
  }
  heard.Start(8000, 512);  // after a reset everything counts from 0
  EXPECT_EQ(heard.Update(100, 2000'000), 0u);
  EXPECT_EQ(heard.Update(100, 2100'000), 100u);
}

// Whatever the takes and looks: never back, never past what was taken, never more than a
// device buffer behind it, and at rest on all of it once a buffer's time has passed.
TEST(HeardPosition, StaysWithinOneDeviceBufferOfWhatWasTaken) {
  std::mt19937 generator(7);
  const auto random = [&generator] { return static_cast<std::uint32_t>(generator()); };
  for (int run = 0; run < 200; ++run) {
    const std::uint32_t rate = 8000 + 1000 * (random() % 40);
    const std::uint32_t buffer = 64u << (random() % 6);
    HeardPosition heard;
    heard.Start(rate, buffer);
    std::uint64_t taken = 0;
    std::uint64_t now = 0;
    std::uint64_t last = 0;
    std::uint64_t last_take = 0;
    for (int look = 0; look < 100; ++look) {
      now += random() % 20000;
      if (random() % 2 == 0) {
        taken += random() % (3 * buffer);
        last_take = now;
      }
      const std::uint64_t position = heard.Update(taken, now);
      ASSERT_GE(position, last);
      ASSERT_LE(position, taken);
      ASSERT_GE(position + buffer, taken);
      if ((now - last_take) * rate >= std::uint64_t{buffer} * 1'000'000) {
        ASSERT_EQ(position, taken);
      }
      last = position;
    }
  }
}

// The real device: SDL's disk driver plays in real time, one 64 ms buffer at a time at 8000 Hz.
// The position reported is never ahead of the sound the device has had time to play since it
// took the first of ours, and comes to rest on all of it once the last buffer has played.
TEST(SdlWaveOut, ThePositionIsTheSoundHeardNotTheSoundTaken) {
  if (!SdlDiskDriver::Available()) GTEST_SKIP() << "SDL was built without its disk driver";
  const SdlDiskDriver disk("sdl_heard");
  constexpr std::uint32_t kRate = 8000;  // 8 samples a millisecond
  constexpr std::uint32_t kBuffers = 6;
  // The sound outlives the device, which holds it while it is queued.
  std::vector<std::int16_t> pcm(kBuffers * 512, 100);
  WaveHeader header;
  header.data = {reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size() * 2};
  const auto written = static_cast<std::uint32_t>(pcm.size());
  SdlWaveOut device;
  ASSERT_TRUE(device.Open({kRate, 16, 1}));
  ASSERT_EQ(device.device_buffer(), 512u);
  ASSERT_TRUE(device.Prepare(header));

  using Clock = std::chrono::steady_clock;
  // The device took the first of the sound after this: at the write, and then at every look
  // that found all of it still in SDL's queue.
  Clock::time_point none_taken_at = Clock::now();
  ASSERT_TRUE(device.Write(header));
  bool all_taken = false;
  std::uint32_t last = 0;
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < give_up) {
    const auto before_look = Clock::now();
    const std::uint32_t waiting = SDL_GetQueuedAudioSize(device.device_id()) / 2;
    if (waiting == written) none_taken_at = before_look;
    all_taken = all_taken || waiting == 0;
    const std::uint32_t position = device.PlayedSamples().value_or(0);
    const auto playing_for =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - none_taken_at).count();
    ASSERT_GE(position, last);
    ASSERT_LE(position, written);
    // The device plays a buffer in no less than 64 ms; a millisecond of slack for rounding.
    ASSERT_LE(position, static_cast<std::uint64_t>(playing_for) * kRate / 1'000'000 + 8)
        << "ahead of the sound after " << playing_for << " us";
    last = position;
    if (position == written) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(last, written);
  EXPECT_TRUE(all_taken);
  device.Poll();
  EXPECT_NE(header.flags & kWaveHeaderDone, 0u);
}

}  // namespace
}  // namespace velmora::testing
