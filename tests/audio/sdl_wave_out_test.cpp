#include "platform/desktop/sdl_wave_out.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "platform/desktop/steady_clock.h"

namespace velmora {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, old_.c_str(), 1);
    }
  }

 private:
  const char* name_;
  std::string old_;
};

bool SdlHasAudioDriver(const std::string& name) {
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    if (name == SDL_GetAudioDriver(i)) return true;
  }
  return false;
}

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
  if (!SdlHasAudioDriver("disk")) GTEST_SKIP() << "SDL was built without its disk driver";
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("velmora_sdl_disk_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ".raw");
  ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
  ScopedEnvironment target("SDL_DISKAUDIOFILE", file.string());
  ScopedEnvironment delay("SDL_DISKAUDIODELAY", "1");  // 1 ms per device buffer, not real time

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

  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(file);
  std::vector<std::int16_t> written(raw.size() / 2);
  std::memcpy(written.data(), raw.data(), written.size() * 2);
  const auto run = std::search(written.begin(), written.end(), queued.begin(), queued.end());
  ASSERT_NE(run, written.end()) << "queued PCM not found in " << written.size() << " samples";
  // Everything else is silence.
  EXPECT_TRUE(std::all_of(written.begin(), run, [](std::int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::all_of(run + static_cast<std::ptrdiff_t>(queued.size()), written.end(),
                          [](std::int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace velmora
