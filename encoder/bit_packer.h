#pragma once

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
      const std::uint8_t four[4] = {
          static_cast<std::uint8_t>(out >> 24), static_cast<std::uint8_t>(out >> 16),
          static_cast<std::uint8_t>(out >> 8), static_cast<std::uint8_t>(out)};
      bytes_.insert(bytes_.end(), four, four + 4);
    }
  }
  void PutBit(bool bit) { PutBits(bit ? 1u : 0u, 1); }
  // Pads the current byte with zero bits so that the next field starts on a byte boundary.
  void AlignToByte() {
    while (pending_ >= 8) {
      pending_ -= 8;
      bytes_.push_back(static_cast<std::uint8_t>(word_ >> pending_));
    }
    if (pending_ > 0) bytes_.push_back(static_cast<std::uint8_t>(word_ << (8 - pending_)));
    pending_ = 0;
    word_ = 0;
  }
  // Aligns, then appends a whole byte.
  void PutByte(std::uint8_t value) {
    AlignToByte();
    bytes_.push_back(value);
  }
  std::size_t bit_count() const { return bytes_.size() * 8 + static_cast<std::size_t>(pending_); }
  // Aligns, copies the bytes out and empties the packer, each keeping its storage (a
  // coder writing frame after frame does not allocate; swapping would hand the packer a
  // small buffer whenever frames are coded twice and their buffers take turns).
  void MoveTo(std::vector<std::uint8_t>& bytes) {
    AlignToByte();
    bytes.assign(bytes_.begin(), bytes_.end());
    bytes_.clear();
  }
  std::vector<std::uint8_t> Take() {
    AlignToByte();
    std::vector<std::uint8_t> bytes;
    bytes.swap(bytes_);
    return bytes;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t word_ = 0;  // the low `pending_` bits (at most 31) are not written yet
  int pending_ = 0;
};

}  // namespace velmora::encoder
