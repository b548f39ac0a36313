#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmora {

class VideoPalette;

struct PendingEntry {
  std::uint8_t index = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Entries of a palette update whose frame is not on screen yet. It holds a whole update
// (its count byte allows 255 entries), so a deferred update is never cut short.
class PendingPalette {
 public:
  static constexpr int kCapacity = 255;

  void Clear() { count_ = 0; }
  // Entries past the capacity are dropped; an update never has that many.
  void Add(const PendingEntry& entry) {
    if (count_ < kCapacity) entries_[static_cast<std::size_t>(count_++)] = entry;
  }
  bool empty() const { return count_ == 0; }
  int count() const { return count_; }
  std::span<const PendingEntry> entries() const {
    return std::span<const PendingEntry>(entries_).first(static_cast<std::size_t>(count_));
  }

  // Sets every entry in list order, then empties the list. Without a palette the entries
  // are just dropped.
  void ApplyTo(VideoPalette* palette);

 private:
  std::array<PendingEntry, kCapacity> entries_{};
  int count_ = 0;
};

}  // namespace velmora
