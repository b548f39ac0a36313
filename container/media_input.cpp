#include "container/media_input.h"

namespace velmora {

PayloadStatus ReadPayload(MediaSource& source, ChunkBuffer& buffer, std::uint32_t length,
                          std::span<const std::uint8_t>& payload) {
  payload = {};
  // Check the length against the data before it can size an allocation.
  const std::uint32_t remaining = RemainingBytes(source);
  if (length > remaining) {
    source.Skip(remaining);
    return PayloadStatus::ShortRead;
  }
  if (!buffer.Ensure(length)) return PayloadStatus::OutOfMemory;
  const std::span<std::uint8_t> target = buffer.first(length);
  if (source.Read(target) != length) return PayloadStatus::ShortRead;
  payload = target;
  return PayloadStatus::Read;
}

}  // namespace velmora
