/*
 * Serves a byte array through the file-like source interface, with a simulated failure offset that
 * Read and Skip both honour.
 */
#include "container/memory_media_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace velmora {
namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

}  // namespace

MemoryMediaSource::MemoryMediaSource(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)) {
  // The view points into this object's own vector; the base class forbids copying, which would
  // leave it aimed at another object's bytes.
  bytes_ = owned_;
}

std::uint32_t MemoryMediaSource::Read(std::span<std::uint8_t> buffer) {
  const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), fail_from_);
  // A skip may have gone past the end, where the unsigned subtraction below would wrap. With 10
  // bytes, failure at 6 and position 4, a read of 8 returns 2.
  if (position_ >= end) return 0;
  const std::uint64_t count = std::min<std::uint64_t>({buffer.size(), end - position_, kMaxCount});
  if (count > 0) {
    std::memcpy(buffer.data(), bytes_.data() + position_, static_cast<std::size_t>(count));
  }
  position_ += count;
  return static_cast<std::uint32_t>(count);
}

std::uint32_t MemoryMediaSource::Skip(std::uint32_t count) {
  // The sum is 64-bit and cannot wrap as a 32-bit one would; landing exactly on the failure offset
  // is still allowed.
  if (count > 0 && position_ + count > fail_from_) return 0;
  position_ += count;
  return count;
}

std::uint32_t MemoryMediaSource::Length() {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_.size(), kMaxCount));
}

std::uint32_t MemoryMediaSource::Rewind() {
  position_ = 0;
  return 0;
}

std::uint32_t MemoryMediaSource::Position() {
  return static_cast<std::uint32_t>(std::min(position_, kMaxCount));
}

}  // namespace velmora
