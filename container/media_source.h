#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// The only road to the bytes of a media file: read front to back, skip forward, rewind to the
// start. All counts and positions are 32-bit byte counts. Failures never throw: a read that
// fails returns fewer bytes than asked, a skip that fails returns 0.
class MediaSource {
 public:
  MediaSource() = default;
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;
  virtual ~MediaSource() = default;

  // Bytes actually read into `buffer`, 0 to its size; fewer means the end or a failure.
  virtual std::uint32_t Read(std::span<std::uint8_t> buffer) = 0;
  // Moves the read position forward; returns how far it actually moved. Moving past the end
  // is allowed and returns the full count: the end then shows up as a short Read.
  virtual std::uint32_t Skip(std::uint32_t count) = 0;
  // Total size of the data; does not move the read position.
  virtual std::uint32_t Length() = 0;
  // Sets the read position to 0 and returns it.
  virtual std::uint32_t Rewind() = 0;
  // The read position (may lie past the end after a Skip).
  virtual std::uint32_t Position() = 0;
};

// What the source can still deliver from its read position: 0 when it is at or past the end.
inline std::uint32_t RemainingBytes(MediaSource& source) {
  const std::uint32_t length = source.Length();
  const std::uint32_t position = source.Position();
  return position < length ? length - position : 0;
}

}  // namespace velmora
