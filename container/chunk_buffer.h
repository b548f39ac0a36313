#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace velmora {

// The one grow-only buffer every payload is read into. It is reallocated only when a larger
// payload arrives and never shrinks; running out of memory is a result, not an exception.
class ChunkBuffer {
 public:
  // True when the buffer holds at least `size` bytes. Growing drops the old content; a failed
  // allocation leaves no buffer (capacity 0).
  bool Ensure(std::uint32_t size);
  // Frees the buffer (capacity 0).
  void Release();

  std::uint32_t capacity() const { return capacity_; }
  // The first `size` bytes; `size` must not exceed the capacity.
  std::span<std::uint8_t> first(std::uint32_t size) { return {bytes_.get(), size}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint32_t capacity_ = 0;
};

}  // namespace velmora
