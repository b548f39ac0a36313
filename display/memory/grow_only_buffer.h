#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace velmora {

// Storage that only ever grows: asking for the same size or less again costs nothing.
template <typename T>
class GrowOnlyBuffer {
 public:
  // False when `count` elements cannot be had; the old storage is then kept.
  bool Ensure(std::size_t count) {
    if (count <= capacity_) return true;
    std::unique_ptr<T[]> grown(new (std::nothrow) T[count]());
    if (!grown) return false;
    data_ = std::move(grown);
    capacity_ = count;
    return true;
  }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
};

}  // namespace velmora
