#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// A read position over one payload. Reads never go past its end: bytes that are not there read
// as 0 and mark the cursor as overrun, so a parser can take what is there and then judge.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t ReadU8() {
    if (position_ >= bytes_.size()) {
      overrun_ = true;
      return 0;
    }
    return bytes_[position_++];
  }
  // Up to `count` bytes from the position; fewer at the end, which marks an overrun.
  std::span<const std::uint8_t> ReadBytes(std::size_t count) {
    if (count > remaining()) {
      overrun_ = true;
      count = remaining();
    }
    const std::span<const std::uint8_t> out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
  }

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  // Some read wanted more bytes than the payload had.
  bool overrun() const { return overrun_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool overrun_ = false;
};

// Big-endian cursor readers: the first byte is the high one.
inline std::uint16_t ReadBE16(ByteCursor& cursor) {
  const unsigned high = cursor.ReadU8();
  const unsigned low = cursor.ReadU8();
  return static_cast<std::uint16_t>((high << 8) | low);
}

inline std::uint32_t ReadBE32(ByteCursor& cursor) {
  const std::uint32_t high = ReadBE16(cursor);
  const std::uint32_t low = ReadBE16(cursor);
  return (high << 16) | low;
}

}  // namespace velmora
