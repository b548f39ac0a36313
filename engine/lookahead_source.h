#pragma once

#include <cstdint>
#include <span>

#include "container/chunk_buffer.h"
#include "container/media_source.h"
#include "container/records.h"

namespace velmora {

// A view of another source that can look at the next chunk before a decoder reads it: the
// header and the first bytes of the payload are read ahead and then handed to the next reads,
// so nothing is read twice and no seek is made. The source is borrowed and may change between
// uses (Bind); positions are those of the borrowed source.
class LookaheadSource final : public MediaSource {
 public:
  void Bind(MediaSource* source) {
    source_ = source;
    Drop();
  }

  // Reads the next chunk header and up to `payload_bytes` of its payload ahead. False when no
  // whole header is there (the bytes that were there are still handed out, so the decoder
  // meets the same end). `payload` views the bytes read ahead of the payload (fewer when the
  // data ends, none when the buffer cannot grow).
  bool PeekChunk(std::uint32_t payload_bytes, ChunkHeader& header,
                 std::span<const std::uint8_t>& payload);
  // After PeekChunk: up to `bytes` of the payload read ahead (fewer when the chunk or the data
  // is shorter, or the buffer cannot grow).
  std::span<const std::uint8_t> PeekPayload(std::uint32_t bytes);
  // Forgets what was read ahead without handing it out (the borrowed source stays moved).
  void Drop() { ahead_ = taken_ = 0; }

  std::uint32_t Read(std::span<std::uint8_t> buffer) override;
  std::uint32_t Skip(std::uint32_t count) override;
  std::uint32_t Length() override { return source_ != nullptr ? source_->Length() : 0; }
  std::uint32_t Rewind() override;
  std::uint32_t Position() override;

 private:
  // Reads ahead until `count` bytes wait to be handed out; false when the data ends first or
  // the buffer cannot grow.
  bool EnsureWaiting(std::uint32_t count);
  std::uint32_t Waiting() const { return ahead_ - taken_; }

  MediaSource* source_ = nullptr;
  ChunkBuffer buffer_;
  std::uint32_t ahead_ = 0;           // bytes read ahead
  std::uint32_t taken_ = 0;           // of them, handed out
  std::uint32_t header_size_ = 0;     // of the chunk peeked at
  std::uint32_t payload_length_ = 0;  // its payload
};

// Moves a source to `offset` (a rewind and a skip); false when it cannot get there.
bool MoveSourceTo(MediaSource& source, std::uint32_t offset);

}  // namespace velmora
