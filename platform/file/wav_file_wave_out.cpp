/*
 * Streams 16-bit mono samples to a file or borrowed descriptor behind a 44-byte header. Open puts
 * that header down before any data, Write appends little-endian samples, and on a regular file
 * Close rewrites the header with the final count and cuts the file to match. The byte count runs
 * on across Open calls, while the played position starts again at 0 with each. The first system
 * error is kept for the object's lifetime and blocks later Open and Write calls.
 */
#include "platform/file/wav_file_wave_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace velmora {
namespace {

constexpr std::uint32_t kWavHeaderBytes = 44;
// The RIFF size fields are 32 bits; stop short of them rather than write a broken file.
constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFEu - kWavHeaderBytes;

void PutLe16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first, so 0x12345678 is stored as 78 56 34 12 whatever the host's byte order.
void PutLe32(std::uint8_t* at, std::uint32_t value) {
  PutLe16(at, value & 0xFFFFu);
  PutLe16(at + 2, value >> 16);
}

}  // namespace

WavFileWaveOut::WavFileWaveOut(std::string path) : path_(std::move(path)) {}

WavFileWaveOut::WavFileWaveOut(int fd) : borrowed_fd_(fd) {
  struct stat status {};
  regular_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Finishes a file still open; the result is lost here, so a caller who needs it calls Close first.
WavFileWaveOut::~WavFileWaveOut() {
  Close();
}

// Keeps only the first error, with EIO when errno is 0 so that a failure never reads as none. It
// returns false so callers can return its result directly.
bool WavFileWaveOut::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  return false;
}

bool WavFileWaveOut::Open(const PcmFormat& format) {
  if (fd_ >= 0 || error_ != 0) return false;
  if (format.bits_per_sample != 16 || format.channels != 1 || format.sample_rate <= 0) {
    return false;
  }
  if (borrowed_fd_ >= 0) {
    // A format mismatch is refused without recording an error, so a later Open with the matching
    // format can still succeed. No seek is needed to resume: pwrite and ftruncate in Close leave
    // the descriptor's offset where the last write ended.
    if (created_ && !(format == format_)) return false;
    fd_ = borrowed_fd_;
    if (!created_) {
      format_ = format;
      data_bytes_ = 0;
      // On a regular file the header goes out through pwrite, which does not move the offset, so
      // the seek is what keeps the first sample from landing on the header. A pipe has already
      // moved past it.
      if (!WriteHeader() || (regular_ && ::lseek(fd_, kWavHeaderBytes, SEEK_SET) < 0)) {
        Fail();
        fd_ = -1;
        return false;
      }
      created_ = true;
    }
  } else if (created_) {
    if (!(format == format_)) return false;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail();
    // A newly opened descriptor starts at offset 0; with 2000 data bytes in the file, writing
    // resumes at 2044.
    if (::lseek(fd_, static_cast<off_t>(kWavHeaderBytes + data_bytes_), SEEK_SET) < 0) {
      Fail();
      ::close(fd_);
      fd_ = -1;
      return false;
    }
  } else {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Fail();
    format_ = format;
    data_bytes_ = 0;
    if (!WriteHeader() || ::lseek(fd_, kWavHeaderBytes, SEEK_SET) < 0) {
      Fail();
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    // Set only once header and offset are both in place, as it makes later Open calls append
    // instead of truncate.
    created_ = true;
  }
  position_ = 0;
  return true;
}

bool WavFileWaveOut::WriteAll(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    // A signal before any byte was taken is no failure; the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so one is supplied for Fail to record.
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    // Counted per partial write, so after a failure the total still tells how much was taken.
    data_bytes_ += static_cast<std::uint32_t>(written);
  }
  return true;
}

bool WavFileWaveOut::WriteHeader() {
  std::array<std::uint8_t, kWavHeaderBytes> header{};
  const auto rate = static_cast<std::uint32_t>(format_.sample_rate);
  std::memcpy(&header[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 1000 samples give 2000 data
  // bytes and 2036 here.
  PutLe32(&header[4], 36 + data_bytes_);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutLe32(&header[16], 16);        // format chunk size
  PutLe16(&header[20], 1);         // PCM
  PutLe16(&header[22], 1);         // channels
  PutLe32(&header[24], rate);      // samples per second
  PutLe32(&header[28], rate * 2);  // bytes per second
  PutLe16(&header[32], 2);         // block alignment
  PutLe16(&header[34], 16);        // bits per sample
  std::memcpy(&header[36], "data", 4);
  PutLe32(&header[40], data_bytes_);
  if (!regular_) {
    // Written once, before the data, with the sizes of a stream of unknown length.
    PutLe32(&header[4], 0xFFFFFFFFu);
    PutLe32(&header[40], 0xFFFFFFFFu);
    // WriteAll adds whatever it writes to data_bytes_; restoring the count keeps the header's 44
    // bytes from passing as samples.
    const std::uint32_t before = data_bytes_;
    const bool written = WriteAll(header.data(), header.size());
    data_bytes_ = before;
    return written;
  }
  return ::pwrite(fd_, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
}

bool WavFileWaveOut::Prepare(WaveHeader& header) {
  if (fd_ < 0) return false;
  header.flags |= kWaveHeaderPrepared;
  return true;
}

bool WavFileWaveOut::Unprepare(WaveHeader& header) {
  if (fd_ < 0) return false;
  header.flags &= ~kWaveHeaderPrepared;
  return true;
}

// Returns with the whole buffer handed to the system or fails. An odd last byte is ignored, and a
// buffer that would pass the size limit is refused whole, before anything is written and without
// recording an error.
bool WavFileWaveOut::Write(WaveHeader& header) {
  if (fd_ < 0 || error_ != 0 || (header.flags & kWaveHeaderPrepared) == 0) return false;
  const std::size_t samples = header.data.size() / 2;
  if (samples * 2 > kMaxDataBytes - data_bytes_) return false;
  // The buffer holds native 16-bit samples; the file wants little-endian ones.
  std::array<std::uint8_t, 4096> block{};
  const std::uint32_t before = data_bytes_;
  std::size_t done = 0;
  while (done < samples) {
    const std::size_t n = std::min(samples - done, block.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
      std::int16_t sample = 0;
      std::memcpy(&sample, header.data.data() + (done + i) * 2, 2);
      PutLe16(&block[i * 2], static_cast<std::uint16_t>(sample));
    }
    if (!WriteAll(block.data(), n * 2)) {
      // Half a sample that reached the file is cut off again at Close.
      data_bytes_ &= ~1u;
      // Whole samples taken from earlier blocks and this one still count: if data_bytes_ went from
      // 100 to 1101, it is rounded down to 1100 and the position moves by 500.
      position_ += (data_bytes_ - before) / 2;
      return Fail();
    }
    done += n;
  }
  position_ += static_cast<std::uint32_t>(samples);
  // Nothing is ever queued, so the buffer is handed back as done at once.
  header.flags = (header.flags & ~kWaveHeaderQueued) | kWaveHeaderDone;
  return true;
}

std::optional<std::uint32_t> WavFileWaveOut::PlayedSamples() {
  if (fd_ < 0) return std::nullopt;
  return position_;
}

// Only the position goes back to 0; samples already written stay in the file.
bool WavFileWaveOut::Reset() {
  if (fd_ < 0) return false;
  position_ = 0;
  return true;
}

bool WavFileWaveOut::Close() {
  if (fd_ < 0) return false;
  // The header states what the file holds, and nothing beyond the samples stays behind.
  if (regular_) {
    // A failure here is recorded but does not stop the remaining steps, so the descriptor is still
    // released.
    if (!WriteHeader()) Fail();
    if (::ftruncate(fd_, static_cast<off_t>(kWavHeaderBytes + data_bytes_)) != 0) Fail();
  }
  if (borrowed_fd_ < 0 && ::close(fd_) != 0) Fail();
  fd_ = -1;
  // Also false when an earlier Write failed, since the error is never cleared.
  return error_ == 0;
}

}  // namespace velmora
