#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// Writes bit fields most significant bit first into a byte span the caller has sized (and
// zeroed); the encoders size it from the layout before they write.
class MsbBitWriter {
 public:
  explicit MsbBitWriter(std::span<std::uint8_t> data) : data_(data) {}

  // Appends the low `count` bits of `value`, highest first. Bits past the span are dropped.
  void Put(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      const std::size_t byte = position_ >> 3;
      if (byte < data_.size() && ((value >> i) & 1u) != 0) {
        data_[byte] = static_cast<std::uint8_t>(data_[byte] | (0x80u >> (position_ & 7)));
      }
      ++position_;
    }
  }

  std::size_t bytes_used() const { return (position_ + 7) / 8; }

 private:
  std::span<std::uint8_t> data_;
  std::size_t position_ = 0;
};

}  // namespace velmora
