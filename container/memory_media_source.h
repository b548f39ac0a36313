#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "container/media_source.h"

namespace velmora {

// Bytes held in memory, for tests, tools and fuzzing. It either owns a copy of the bytes or
// views bytes that the caller keeps alive for as long as the source is used.
class MemoryMediaSource final : public MediaSource {
 public:
  explicit MemoryMediaSource(std::vector<std::uint8_t> bytes);
  // A source over bytes it does not own: MemoryMediaSource source(MemoryMediaSource::kView, b).
  struct ViewTag {};
  static constexpr ViewTag kView{};
  MemoryMediaSource(ViewTag, std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // From this offset on the "device" fails: reads stop short there and a skip that would
  // cross it returns 0 without moving, as a file read or seek error does.
  void FailFrom(std::uint32_t offset) { fail_from_ = offset; }

  std::uint32_t Read(std::span<std::uint8_t> buffer) override;
  std::uint32_t Skip(std::uint32_t count) override;
  std::uint32_t Length() override;
  std::uint32_t Rewind() override;
  std::uint32_t Position() override;

 private:
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;  // may lie past the end after a skip
  std::uint64_t fail_from_ = UINT64_MAX;
};

}  // namespace velmora
