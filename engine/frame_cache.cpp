/*
 * Keeps a run of consecutive frames in a ring of slots: frame first_ + i lies in slot (head_ + i)
 * % capacity_. Put has Reshape drop everything when the frame size changes, then appends or starts
 * a new run. Find copies no pixels: it returns pointers into the slot, which a later Put may
 * overwrite or free.
 */
#include "engine/frame_cache.h"

#include <cstring>
#include <new>

namespace velmora {

void FrameCache::SetLimit(std::size_t bytes) {
  limit_ = bytes;
  slots_.reset();
  capacity_ = slots_made_ = frame_bytes_ = 0;
  width_ = height_ = 0;
  count_ = 0;
}

bool FrameCache::Reshape(int width, int height) {
  // A failed attempt leaves slots_ null, so the next call with the same size tries again.
  if (width == width_ && height == height_ && slots_) return capacity_ > 0;
  SetLimit(limit_);
  if (width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  frame_bytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t capacity = limit_ / SlotBytes();
  if (capacity == 0) return false;
  slots_.reset(new (std::nothrow) Slot[capacity]);
  if (!slots_) return false;
  capacity_ = capacity;
  return true;
}

void FrameCache::Put(std::uint32_t number, std::span<const std::uint8_t> indices, int width,
                     int height, const RgbTable& colours) {
  if (!Reshape(width, height) || indices.size() < frame_bytes_) return;
  if (count_ > 0 && number >= first_ && number - first_ < count_) return;  // already kept
  if (count_ == 0 || number != first_ + count_) {
    first_ = number;
    count_ = 0;
    head_ = 0;
  }
  // With capacity_ 3, head_ 2 and count_ 3, head_ moves to 0 and the new frame goes to (0 + 2) % 3
  // = 2, reusing the oldest frame's memory.
  if (count_ == capacity_) {
    head_ = (head_ + 1) % capacity_;
    ++first_;
    --count_;
  }
  Slot& slot = slots_[(head_ + count_) % capacity_];
  if (!slot.indices) {
    slot.indices.reset(new (std::nothrow) std::uint8_t[frame_bytes_]);
    if (!slot.indices) return;  // the cache stays as it is
    ++slots_made_;
  }
  std::memcpy(slot.indices.get(), indices.data(), frame_bytes_);
  slot.colours = colours;
  ++count_;
}

std::optional<CachedFrame> FrameCache::Find(std::uint32_t number) const {
  if (count_ == 0 || number < first_ || number - first_ >= count_) return std::nullopt;
  const Slot& slot = slots_[(head_ + (number - first_)) % capacity_];
  return CachedFrame{number, width_, height_, slot.indices.get(), &slot.colours};
}

}  // namespace velmora
