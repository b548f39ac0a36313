#pragma once

// SDL's disk audio driver, for tests of the real SDL2 device: it writes whatever the device
// plays, the silence it plays while its queue is empty included, to a file of raw samples in
// the device's format, at the pace of real time unless told otherwise.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline bool SdlHasAudioDriver(const std::string& name) {
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    if (name == SDL_GetAudioDriver(i)) return true;
  }
  return false;
}

// Chooses the disk driver, writing to a temporary file of its own, for the life of the object.
// With `milliseconds_per_buffer` the device takes a buffer that often instead of in real time.
class SdlDiskDriver {
 public:
  explicit SdlDiskDriver(const std::string& name,
                         std::optional<int> milliseconds_per_buffer = std::nullopt)
      : file_(UniqueFile(name)),
        driver_("SDL_AUDIODRIVER", "disk"),
        target_("SDL_DISKAUDIOFILE", file_.string()) {
    if (milliseconds_per_buffer) {
      delay_.emplace("SDL_DISKAUDIODELAY", std::to_string(*milliseconds_per_buffer));
    }
  }
  ~SdlDiskDriver() {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  SdlDiskDriver(const SdlDiskDriver&) = delete;
  SdlDiskDriver& operator=(const SdlDiskDriver&) = delete;

  static bool Available() { return SdlHasAudioDriver("disk"); }

  // The 16-bit samples in the file; all of them once the device is closed.
  std::vector<std::int16_t> Samples() const {
    std::ifstream in(file_, std::ios::binary);
    const std::vector<char> raw{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(raw.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
  }

 private:
  // One file per process and case: two cases that run at once must never share a device file.
  static std::filesystem::path UniqueFile(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
    for (char& ch : tag) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return std::filesystem::temp_directory_path() /
           ("velmora_" + name + "_" + std::to_string(::getpid()) + "_" + tag + ".raw");
  }

  std::filesystem::path file_;
  ScopedEnvironment driver_;
  ScopedEnvironment target_;
  std::optional<ScopedEnvironment> delay_;
};

}  // namespace velmora::testing
