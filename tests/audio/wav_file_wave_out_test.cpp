#include "platform/file/wav_file_wave_out.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "audio/wave_out_device.h"
#include "platform/memory/manual_clock.h"

namespace velmora {
namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The PCM samples of a 16-bit mono WAV file, after checking its header says so.
std::vector<std::int16_t> WavSamples(const std::vector<std::uint8_t>& file, std::uint32_t rate) {
  EXPECT_GE(file.size(), 44u);
  if (file.size() < 44) return {};
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(file, 16), 16u);
  EXPECT_EQ(Le16(file, 20), 1);  // PCM
  EXPECT_EQ(Le16(file, 22), 1);  // mono
  EXPECT_EQ(Le32(file, 24), rate);
  EXPECT_EQ(Le32(file, 28), rate * 2);
  EXPECT_EQ(Le16(file, 32), 2);
  EXPECT_EQ(Le16(file, 34), 16);
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(Le32(file, 40), file.size() - 44);
  std::vector<std::int16_t> samples;
  for (std::size_t at = 44; at + 1 < file.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(Le16(file, at)));
  }
  return samples;
}

class WavFileWaveOutTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_ =
      (std::filesystem::temp_directory_path() /
       ("velmora_wav_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
          .string();
};

TEST_F(WavFileWaveOutTest, AudioOutputSessionsBecomeOneWavFile) {
  WavFileWaveOut device(path_);
  ManualClock clock;
  std::vector<std::int16_t> expected;
  {
    AudioOutput output(device, clock);
    ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 11025, 300));
    for (int chunk = 0; chunk < 25; ++chunk) {  // more chunks than buffers: done at once
      const auto buffer = output.AcquireBuffer(300);
      ASSERT_EQ(buffer.size(), 300u) << chunk;
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::int16_t>(chunk * 1000 - static_cast<int>(i) * 97);
        expected.push_back(buffer[i]);
      }
      ASSERT_TRUE(output.SubmitBuffer());
      EXPECT_EQ(output.QueuedSamples(), 0u);  // a file plays as fast as it is written
    }
    EXPECT_EQ(clock.slept(), 0u);
    // Audio switched off and on again: the file goes on.
    output.Stop();
    const auto buffer = output.AcquireBuffer(2);
    buffer[0] = -32768;
    buffer[1] = 32767;
    expected.insert(expected.end(), {-32768, 32767});
    ASSERT_TRUE(output.SubmitBuffer());
  }
  EXPECT_EQ(WavSamples(ReadAll(path_), 11025), expected);
  EXPECT_EQ(device.total_samples(), expected.size());
}

TEST_F(WavFileWaveOutTest, RefusesWhatAWavFileOfOneFormatCannotHold) {
  WavFileWaveOut device(path_);
  EXPECT_FALSE(device.Open({8000, 16, 2}));
  EXPECT_FALSE(device.Open({8000, 8, 1}));
  EXPECT_FALSE(device.Open({0, 16, 1}));
  ASSERT_TRUE(device.Open({8000, 16, 1}));
  EXPECT_FALSE(device.Open({8000, 16, 1}));  // already open
  std::vector<std::int16_t> pcm = {1, 2, 3};
  WaveHeader header{{reinterpret_cast<const std::uint8_t*>(pcm.data()), 6}};
  EXPECT_FALSE(device.Write(header));  // not prepared
  ASSERT_TRUE(device.Prepare(header));
  ASSERT_TRUE(device.Write(header));
  EXPECT_EQ(header.flags & kWaveHeaderDone, kWaveHeaderDone);
  EXPECT_EQ(device.PlayedSamples(), 3u);
  EXPECT_TRUE(device.Reset());
  EXPECT_EQ(device.PlayedSamples(), 0u);
  EXPECT_TRUE(device.Close());
  EXPECT_FALSE(device.PlayedSamples().has_value());
  EXPECT_FALSE(device.Open({16000, 16, 1}));  // the file holds 8000 Hz
  ASSERT_TRUE(device.Open({8000, 16, 1}));
  ASSERT_TRUE(device.Prepare(header));
  ASSERT_TRUE(device.Write(header));
  EXPECT_TRUE(device.Close());
  EXPECT_EQ(WavSamples(ReadAll(path_), 8000), (std::vector<std::int16_t>{1, 2, 3, 1, 2, 3}));
}

// Files of this process may grow to `bytes` while it lives, as on a disk that fills up; writes
// beyond fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(WavFileWaveOutTest, AFullDiskCountsWhatReachedTheFileAndTheHeaderSaysSo) {
  WavFileWaveOut port(path_);
  ManualClock clock;
  WaveOutDevice device(port, clock);
  std::uint32_t accepted = 0;
  {
    // Room for the header and 500.5 samples.
    FileSizeLimit limit(44 + 1001);
    ASSERT_TRUE(device.Open(8000, 16, 1));
    for (int chunk = 0; chunk < 4; ++chunk) {
      const auto buffer = device.AcquireBuffer(300);
      ASSERT_EQ(buffer.size(), 300u);
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::int16_t>(i);
      if (device.SubmitBuffer()) accepted += 300;
    }
    // The chunk that hit the limit and every one after it are refused.
    EXPECT_EQ(accepted, 300u);
    EXPECT_EQ(port.error(), EFBIG);
    EXPECT_FALSE(device.Stop());  // the failure is reported when the device closes
  }
  EXPECT_EQ(port.total_samples(), 500u);
  const std::vector<std::uint8_t> file = ReadAll(path_);
  EXPECT_EQ(file.size(), 44u + 1000u);             // the half sample is cut off
  EXPECT_EQ(WavSamples(file, 8000).size(), 500u);  // and the header says exactly what is there
  EXPECT_FALSE(port.Open({8000, 16, 1}));          // a failed file takes nothing more
}

TEST(WavFileWaveOut, AnUnwritablePathDoesNotOpen) {
  WavFileWaveOut device("/nonexistent-directory/velmora/out.wav");
  EXPECT_FALSE(device.Open({8000, 16, 1}));
  ManualClock clock;
  AudioOutput output(device, clock);
  ASSERT_TRUE(output.Configure(OutputMode::kDecodedPcm, 16, false, 8000, 10));
  EXPECT_TRUE(output.AcquireBuffer(10).empty());
}

}  // namespace
}  // namespace velmora
