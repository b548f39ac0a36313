#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/frame_rgb.h"

namespace velmora {

// A frame kept by the cache: its palette indices and the colours they had when it was shown.
struct CachedFrame {
  std::uint32_t number = 0;
  int width = 0;
  int height = 0;
  const std::uint8_t* indices = nullptr;
  const RgbTable* colours = nullptr;
};

// The last frames shown, for exact backward steps without decoding: a run of consecutive frame
// numbers, the oldest dropped when the byte limit is reached. A frame that does not continue
// the run starts a new one. Memory is taken slot by slot as the run grows and kept for reuse,
// so a full cache allocates nothing more while frames keep their size.
class FrameCache {
 public:
  // 8 MiB: over a hundred 320 x 240 frames, more than ten seconds at ten frames a second.
  static constexpr std::size_t kDefaultLimit = 8u << 20;

  explicit FrameCache(std::size_t limit_bytes = kDefaultLimit) : limit_(limit_bytes) {}

  // A new limit drops every frame and frees the memory; 0 keeps nothing.
  void SetLimit(std::size_t bytes);
  std::size_t limit() const { return limit_; }
  // Forgets the frames, keeps the memory.
  void Clear() { count_ = 0; }

  void Put(std::uint32_t number, std::span<const std::uint8_t> indices, int width, int height,
           const RgbTable& colours);
  std::optional<CachedFrame> Find(std::uint32_t number) const;

  std::uint32_t first() const { return first_; }
  std::uint32_t count() const { return count_; }
  // Bytes the slots hold now (never above the limit).
  std::size_t bytes_held() const { return slots_made_ * SlotBytes(); }

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> indices;
    RgbTable colours;
  };
  std::size_t SlotBytes() const { return frame_bytes_ + sizeof(RgbTable); }
  bool Reshape(int width, int height);

  std::size_t limit_;
  std::unique_ptr<Slot[]> slots_;
  std::size_t capacity_ = 0;    // slots that fit the limit at this frame size
  std::size_t slots_made_ = 0;  // slots holding memory
  std::size_t frame_bytes_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t first_ = 0;  // number of the oldest frame
  std::uint32_t count_ = 0;
  std::size_t head_ = 0;  // slot of the oldest frame
};

}  // namespace velmora
