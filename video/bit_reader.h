#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/byte_order.h"

namespace velmora {

// Reads a payload's bit fields, most significant bit first, and its whole bytes.
//
// It never reads outside the payload: a read that needs bits beyond its end gives zeros and
// sets a sticky failure flag instead, so the hot path has one branch per read and callers
// check the flag only before they act on what they read.
class BitReader {
 public:
  BitReader() = default;
  explicit BitReader(std::span<const std::uint8_t> bytes) { Reset(bytes); }

  void Reset(std::span<const std::uint8_t> bytes) {
    begin_ = bytes.data();
    next_ = begin_;
    end_ = begin_ + bytes.size();
    cache_ = 0;
    bits_ = 0;
    failed_ = false;
  }

  // Reads a `count`-bit unsigned field, count 1-25.
  std::uint32_t Read(int count) {
    if (bits_ < count) Refill(count);
    const auto value = static_cast<std::uint32_t>(cache_ >> (64 - count));
    cache_ <<= count;
    bits_ -= count;
    return value;
  }
  // As Read, but a width of 0 reads nothing and gives 0.
  std::uint32_t ReadUpTo25(int count) { return count == 0 ? 0 : Read(count); }
  bool ReadBit() { return Read(1) != 0; }

  // For a hot loop of fields of a known total length, read from a copy of the reader held in
  // locals: true when the next `count` bits (at most 56) are in the cache, after a fill of
  // whole bytes if needed; false near the payload's end, where the fields must be read with
  // Read so that a read past the end fails as it should.
  bool Reserve(int count) {
    if (bits_ >= count) return true;
    if (end_ - next_ < 8) return false;
    cache_ |= LoadBigEndian64(next_) >> bits_;
    next_ += (63 - bits_) >> 3;
    bits_ |= 56;
    return true;
  }
  // A `count`-bit field, count 0-25, of bits that Reserve has made sure of.
  std::uint32_t TakeReserved(int count) {
    const auto value = static_cast<std::uint32_t>((cache_ >> 1) >> (63 - count));
    cache_ <<= count;
    bits_ -= count;
    return value;
  }

  // Skips the unread rest of the current byte.
  void AlignToByte() {
    const int partial = bits_ & 7;
    cache_ <<= partial;
    bits_ -= partial;
  }
  // The next whole byte, after skipping the rest of the current one.
  std::uint8_t ReadByte() {
    AlignToByte();
    return static_cast<std::uint8_t>(Read(8));
  }

  // The payload and the position of the next unread bit in it, for a decoder that reads a
  // long run of fields with a cursor of its own and hands the position back when it is done.
  std::span<const std::uint8_t> bytes() const {
    return {begin_, static_cast<std::size_t>(end_ - begin_)};
  }
  std::size_t bit_position() const {
    return static_cast<std::size_t>(next_ - begin_) * 8 - static_cast<std::size_t>(bits_);
  }
  // Continues at `position` (at most the payload's bits); `failed` marks a run that went past
  // the end, as a read of this reader's own would have.
  void Resume(std::size_t position, bool failed) {
    next_ = begin_ + position / 8;
    cache_ = 0;
    bits_ = 0;
    if (position % 8 != 0) {
      Read(static_cast<int>(position % 8));
    }
    failed_ = failed_ || failed;
  }

  bool failed() const { return failed_; }
  // Bytes of the payload that reads have touched so far (a partly read byte counts); the
  // whole payload once a read has run past its end.
  std::size_t BytesUsed() const {
    if (failed_) return static_cast<std::size_t>(end_ - begin_);
    return static_cast<std::size_t>(next_ - begin_) - static_cast<std::size_t>(bits_ / 8);
  }

 private:
  void Refill(int count) {
    if (end_ - next_ >= 8) {
      // Take as many whole bytes as fit. The bits below the valid ones then hold the top of
      // the next byte, which the following refill writes again with the same values.
      cache_ |= LoadBigEndian64(next_) >> bits_;
      next_ += (63 - bits_) >> 3;
      bits_ |= 56;
      return;
    }
    RefillNearEnd(count);
  }

  [[gnu::noinline]] void RefillNearEnd(int count) {
    while (bits_ <= 56 && next_ < end_) {
      cache_ |= static_cast<std::uint64_t>(*next_++) << (56 - bits_);
      bits_ += 8;
    }
    if (bits_ < count) {
      // Past the end: what is left, then zeros for ever.
      failed_ = true;
      bits_ = 64;
    }
  }

  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* next_ = nullptr;  // first byte not yet in the cache
  const std::uint8_t* end_ = nullptr;
  std::uint64_t cache_ = 0;  // unread bits at the top
  int bits_ = 0;             // number of unread bits in the cache
  bool failed_ = false;
};

}  // namespace velmora
