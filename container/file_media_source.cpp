#include "container/file_media_source.h"

#include <cerrno>
#include <cstddef>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Positions and sizes are 32-bit counts; beyond 4 GiB they saturate.
std::uint32_t ClampCount(off_t value) {
  if (value < 0) return 0;
  if (static_cast<unsigned long long>(value) > kMaxCount) return kMaxCount;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

FileMediaSource::~FileMediaSource() {
  Close();
}

void FileMediaSource::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // a close error of a read-only file loses nothing
    fd_ = -1;
  }
}

bool FileMediaSource::Open(const std::string& path) {
  Close();
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; it is refused just below.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

std::uint32_t FileMediaSource::Read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return 0;
  std::size_t wanted = buffer.size() < kMaxCount ? buffer.size() : kMaxCount;
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::read(fd_, buffer.data() + done, wanted - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of file or a read error: a short read
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::uint32_t>(done);
}

std::uint32_t FileMediaSource::Skip(std::uint32_t count) {
  if (fd_ < 0) return 0;
  const off_t before = ::lseek(fd_, 0, SEEK_CUR);
  if (before < 0) return 0;
  const off_t after = ::lseek(fd_, static_cast<off_t>(count), SEEK_CUR);
  if (after < before) return 0;
  return static_cast<std::uint32_t>(after - before);
}

std::uint32_t FileMediaSource::Length() {
  if (fd_ < 0) return 0;
  // fstat learns the size without moving the read position.
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return 0;
  return ClampCount(status.st_size);
}

std::uint32_t FileMediaSource::Rewind() {
  if (fd_ < 0) return 0;
  const off_t at = ::lseek(fd_, 0, SEEK_SET);
  return at < 0 ? Position() : ClampCount(at);
}

std::uint32_t FileMediaSource::Position() {
  if (fd_ < 0) return 0;
  return ClampCount(::lseek(fd_, 0, SEEK_CUR));
}

}  // namespace velmora
