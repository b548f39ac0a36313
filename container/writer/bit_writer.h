#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

// Writes bit fields most significant bit first into consecutive bytes, the way the video
// and audio payloads are read back.
class BitWriter {
 public:
  // Appends the low `count` bits of `value` (count 0-32), highest of them first.
  void PutBits(std::uint32_t value, int count);
  void PutBit(bool bit) { PutBits(bit ? 1u : 0u, 1); }
  // Pads the current byte with zero bits so that the next field starts on a byte boundary.
  void AlignToByte();
  // Aligns, then appends whole bytes.
  void PutByte(std::uint8_t value);
  void PutBytes(std::span<const std::uint8_t> bytes);

  std::size_t bit_count() const {
    const std::size_t unused = pending_ == 0 ? 0 : static_cast<std::size_t>(8 - pending_);
    return bytes_.size() * 8 - unused;
  }
  // The bytes written so far; a partly filled last byte is included, padded with zeros.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take();

 private:
  std::vector<std::uint8_t> bytes_;
  int pending_ = 0;  // bits already used in the last byte, 0 when aligned
};

}  // namespace velmora
