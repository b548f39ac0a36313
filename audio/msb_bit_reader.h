#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/byte_order.h"

namespace velmora {

// Reads bit fields most significant bit first from a byte span, never touching a byte past
// its end. Callers check bits_left() before they read.
class MsbBitReader {
 public:
  // Bits of Peek() that are always valid: a window starts within its first byte.
  static constexpr unsigned kPeekBits = 57;

  explicit MsbBitReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t bits_left() const { return data_.size() * 8 - position_; }
  std::size_t bit_position() const { return position_; }
  // Bytes from which at least one bit has been read.
  std::size_t bytes_used() const { return (position_ + 7) / 8; }

  // True when the eight bytes from the one holding the next bit all lie in the data, so that
  // Peek is a single load.
  bool CanPeekFast() const { return (position_ >> 3) + 8 <= data_.size(); }
  // The next kPeekBits bits (at least) at the top of a 64-bit value; bits past the end read
  // as zero.
  std::uint64_t Peek() const { return Window() << (position_ & 7); }

  // Reads `count` bits (1 to 32) as an unsigned value; bits past the end read as zero.
  std::uint32_t Read(unsigned count) {
    const std::uint64_t window = Peek();
    position_ += count;
    return static_cast<std::uint32_t>(window >> (64 - count));
  }

  void Skip(std::size_t count) { position_ += count; }

 private:
  // Eight bytes from the one holding the next bit, the first byte highest.
  std::uint64_t Window() const {
    const std::size_t first = position_ >> 3;
    if (first + 8 <= data_.size()) return LoadBigEndian64(data_.data() + first);
    const std::size_t available = first < data_.size() ? data_.size() - first : 0;
    std::uint64_t window = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      window = (window << 8) | (i < available ? data_[first + i] : 0u);
    }
    return window;
  }

  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace velmora
