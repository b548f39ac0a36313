#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "container/media_source.h"

namespace velmora {

// A media file read through the POSIX file calls. The file is opened read-only and never
// created; other programs may read and write it meanwhile. Sizes beyond 4 GiB are reported as
// 0xFFFFFFFF, the largest count a source can express.
class FileMediaSource final : public MediaSource {
 public:
  FileMediaSource() = default;
  ~FileMediaSource() override;

  // Opens an existing regular file for reading (a directory, FIFO or device is refused, so
  // that reading can neither fail at once nor block). Reopening closes the previous file.
  bool Open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }

  std::uint32_t Read(std::span<std::uint8_t> buffer) override;
  std::uint32_t Skip(std::uint32_t count) override;
  std::uint32_t Length() override;
  std::uint32_t Rewind() override;
  std::uint32_t Position() override;

 private:
  void Close();
  int fd_ = -1;
};

}  // namespace velmora
