/*
 * Packs bit fields into a byte vector, with pending_ tracking how much of the last byte is used.
 */
#include "container/writer/bit_writer.h"

#include <utility>

namespace velmora {

void BitWriter::PutBits(std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    // A byte is added only when a bit needs it; 5 in 3 bits gives 0xA0.
    if (pending_ == 0) bytes_.push_back(0);
    const std::uint32_t bit = (value >> i) & 1u;
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (7 - pending_)));
    pending_ = (pending_ + 1) & 7;
  }
}

void BitWriter::AlignToByte() {
  // Unused bits are already zero, so resetting the position is enough.
  pending_ = 0;
}

void BitWriter::PutByte(std::uint8_t value) {
  AlignToByte();
  bytes_.push_back(value);
}

void BitWriter::PutBytes(std::span<const std::uint8_t> bytes) {
  AlignToByte();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> BitWriter::Take() {
  pending_ = 0;
  return std::exchange(bytes_, {});
}

}  // namespace velmora
