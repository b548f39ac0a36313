// Feeds arbitrary bytes to what `vlm encode` reads from the user's files: a Y4M stream read
// frame by frame, a WAV file read to its end and a PNG picture. The first byte picks the
// reader. Each must end with a message or a clean end, whatever the headers claim.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "encoder/png_sequence_reader.h"
#include "encoder/rgb_image.h"
#include "encoder/wav_reader.h"
#include "encoder/y4m_reader.h"

namespace velmora::encoder {
namespace {

// Frames read from one stream at most: each needs bytes of its own, so more only repeats.
constexpr int kMaxFrames = 16;

void ReadY4m(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;  // a stream in memory needs a byte
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  FileHandle file(fmemopen(copy.data(), copy.size(), "rb"));
  if (!file) return;
  std::unique_ptr<Y4mReader> reader;
  if (!Y4mReader::Open(std::move(file), "fuzz.y4m", reader).ok()) return;
  RgbImage frame;
  for (int i = 0; i < kMaxFrames; ++i) {
    bool end = false;
    if (!reader->ReadFrame(frame, end).ok() || end) break;
    if (frame.pixels.size() != frame.pixel_count() * 3) __builtin_trap();
  }
}

// The readers below take a path: the bytes become a file in memory.
class MemoryFile {
 public:
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : fd_(memfd_create("fuzz", 0)) {
    if (fd_ < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

void ReadWav(std::span<const std::uint8_t> bytes) {
  const MemoryFile file(bytes);
  if (file.path().empty()) return;
  WavStream wav;
  if (!wav.Open(file.path()).ok()) return;
  std::array<float, 4096> samples;
  Status status = Status::Ok();
  // Every read that gives samples takes bytes of the file, so this ends.
  while (wav.Read(samples, status) > 0 && status.ok()) {
  }
}

void ReadPng(std::span<const std::uint8_t> bytes) {
  const MemoryFile file(bytes);
  if (file.path().empty()) return;
  RgbImage image;
  if (ReadPngFile(file.path(), image).ok() && image.pixels.size() != image.pixel_count() * 3) {
    __builtin_trap();
  }
}

}  // namespace
}  // namespace velmora::encoder

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::encoder;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      ReadY4m(rest);
      break;
    case 1:
      ReadWav(rest);
      break;
    default:
      ReadPng(rest);
      break;
  }
  return 0;
}
