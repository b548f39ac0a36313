#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmora::encoder {

// Writes bit fields most significant bit first into consecutive bytes, the way the video
// payload is read back. Fields gather in a word and leave it four bytes at a time: a
// frame's tree writes hundreds of thousands of short fields.
class BitPacker {
 public:
  // Appends the low `count` bits of `value` (count 0-32), highest of them first.
  void PutBits(std::uint32_t value, int count) {
    const std::uint64_t field = value & ((std::uint64_t{1} << count) - 1);
    word_ = (word_ << count) | field;
    pending_ += count;
    if (pending_ >= 32) {
      pending_ -= 32;
      const auto out = static_cast<std::uint32_t>(word_ >> pending_);
      std::uint8_t* at = Room(4);
      at[0] = static_cast<std::uint8_t>(out >> 24);
      at[1] = static_cast<std::uint8_t>(out >> 16);
      at[2] = static_cast<std::uint8_t>(out >> 8);
      at[3] = static_cast<std::uint8_t>(out);
    }
  }
  void PutBit(bool bit) { PutBits(bit ? 1u : 0u, 1); }
  // Pads the current byte with zero bits so that the next field starts on a byte boundary.
  void AlignToByte() {
    while (pending_ >= 8) {
      pending_ -= 8;
      *Room(1) = static_cast<std::uint8_t>(word_ >> pending_);
    }
    if (pending_ > 0) *Room(1) = static_cast<std::uint8_t>(word_ << (8 - pending_));
    pending_ = 0;
    word_ = 0;
  }
  // Aligns, then appends a whole byte.
  void PutByte(std::uint8_t value) {
    AlignToByte();
    *Room(1) = value;
  }
  std::size_t bit_count() const { return used_ * 8 + static_cast<std::size_t>(pending_); }
  // Aligns, copies the bytes out and empties the packer, each keeping its storage (a
  // coder writing frame after frame does not allocate; swapping would hand the packer a
  // small buffer whenever frames are coded twice and their buffers take turns).
  void MoveTo(std::vector<std::uint8_t>& bytes) {
    AlignToByte();
    bytes.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ = 0;
  }
  std::vector<std::uint8_t> Take() {
    AlignToByte();
    bytes_.resize(used_);
    used_ = 0;
    std::vector<std::uint8_t> bytes;
    bytes.swap(bytes_);
    return bytes;
  }

 private:
  // Where the next `count` bytes go: the storage grows by doubling and is kept, so writing
  // takes no bounds of a vector's end per field.
  std::uint8_t* Room(std::size_t count) {
    if (used_ + count > bytes_.size()) bytes_.resize(std::max<std::size_t>(64, 2 * bytes_.size()));
    std::uint8_t* at = bytes_.data() + used_;
    used_ += count;
    return at;
  }

  std::vector<std::uint8_t> bytes_;  // the first `used_` are written
  std::size_t used_ = 0;
  std::uint64_t word_ = 0;  // the low `pending_` bits (at most 31) are not written yet
  int pending_ = 0;
};

}  // namespace velmora::encoder
