/*
 * Bytes between taken_ and ahead_ in the buffer have left the borrowed source but not yet reached
 * the caller. Peeking extends that range, Read and Skip use it up before they touch the source,
 * and Position subtracts it. PeekChunk stores the header size and payload length that PeekPayload
 * relies on, so PeekPayload must follow it before anything is read or skipped.
 */
#include "engine/lookahead_source.h"

#include <algorithm>
#include <cstring>

#include "container/chunk_reader.h"
#include "container/memory_media_source.h"

namespace velmora {
namespace {

// Bytes always kept for a header, so that looking ahead never fails for want of memory.
constexpr std::uint32_t kHeaderRoom = 64;

}  // namespace

// One Read tops the waiting bytes up to count and no further. With ahead_ 10, taken_ 4 and count
// 8, the 6 waiting bytes move to the front and 2 are read. Earlier views of the buffer go stale
// here, because bytes may move or the buffer be replaced; on failure, what waits is kept.
bool LookaheadSource::EnsureWaiting(std::uint32_t count) {
  if (Waiting() >= count) return true;
  if (taken_ > 0) {
    // Move what waits to the front, so the buffer only ever holds one chunk's start.
    const std::uint32_t waiting = Waiting();
    if (waiting > 0) {
      std::memmove(buffer_.first(ahead_).data(), buffer_.first(ahead_).data() + taken_, waiting);
    }
    ahead_ = waiting;
    taken_ = 0;
  }
  if (buffer_.capacity() < count) {
    // Growing drops the content: keep what waits.
    ChunkBuffer grown;
    if (!grown.Ensure(std::max(count, kHeaderRoom))) return false;
    if (ahead_ > 0) std::memcpy(grown.first(ahead_).data(), buffer_.first(ahead_).data(), ahead_);
    buffer_ = std::move(grown);
  }
  ahead_ += source_->Read(buffer_.first(count).subspan(ahead_));
  return Waiting() >= count;
}

bool LookaheadSource::PeekChunk(std::uint32_t payload_bytes, ChunkHeader& header,
                                std::span<const std::uint8_t>& payload) {
  payload = {};
  header_size_ = payload_length_ = 0;
  if (source_ == nullptr) return false;
  // The next chunk starts with whatever waits to be handed out.
  if (!EnsureWaiting(kShortChunkHeaderSize)) return false;
  const std::uint8_t* bytes = buffer_.first(ahead_).data() + taken_;
  const bool escaped = bytes[0] != ChunkMarker && bytes[4] == 0xFF && bytes[5] == 0xFF;
  const std::uint32_t header_size = escaped ? kLongChunkHeaderSize : kShortChunkHeaderSize;
  // This call may move the data, so bytes is not used after it and the view below is taken from
  // the buffer again.
  if (!EnsureWaiting(header_size)) return false;
  MemoryMediaSource header_bytes(MemoryMediaSource::kView,
                                 buffer_.first(ahead_).subspan(taken_, header_size));
  if (!ReadChunkHeader(header_bytes, header)) return false;
  header_size_ = header_size;
  payload_length_ = header.length;
  payload = PeekPayload(payload_bytes);
  return true;
}

std::span<const std::uint8_t> LookaheadSource::PeekPayload(std::uint32_t bytes) {
  if (source_ == nullptr || Waiting() < header_size_) return {};
  // No more than the data still holds, so a huge length asks for no memory.
  const std::uint32_t available = RemainingBytes(*this) - header_size_;
  // With a 100-byte payload, 32 bytes asked for and 20 left after the header, wanted is 20.
  const std::uint32_t wanted = std::min({bytes, payload_length_, available});
  // The result can be ignored: a failure leaves at least the header waiting, and the view is cut
  // to what arrived.
  EnsureWaiting(header_size_ + wanted);
  const std::uint32_t waiting = Waiting() - header_size_;
  return buffer_.first(ahead_).subspan(taken_ + header_size_, std::min(wanted, waiting));
}

std::uint32_t LookaheadSource::Read(std::span<std::uint8_t> buffer) {
  if (source_ == nullptr) return 0;
  std::uint32_t done = 0;
  const auto asked = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), UINT32_MAX));
  if (Waiting() > 0) {
    done = std::min(asked, Waiting());
    std::memcpy(buffer.data(), buffer_.first(ahead_).data() + taken_, done);
    taken_ += done;
  }
  if (done < asked) done += source_->Read(buffer.subspan(done, asked - done));
  return done;
}

std::uint32_t LookaheadSource::Skip(std::uint32_t count) {
  if (source_ == nullptr) return 0;
  const std::uint32_t from_ahead = std::min(count, Waiting());
  taken_ += from_ahead;
  const std::uint32_t rest = count - from_ahead;
  return from_ahead + (rest > 0 ? source_->Skip(rest) : 0);
}

std::uint32_t LookaheadSource::Rewind() {
  // The waiting bytes belong to the old position, so they must not be served after the rewind.
  Drop();
  return source_ != nullptr ? source_->Rewind() : 0;
}

std::uint32_t LookaheadSource::Position() {
  // With the source at 120, ahead_ 20 and taken_ 8, 12 bytes still wait and the position is 108.
  return source_ != nullptr ? source_->Position() - Waiting() : 0;
}

bool MoveSourceTo(MediaSource& source, std::uint32_t offset) {
  // Already there means no rewind; any other offset, even one further on, is reached from the
  // start.
  if (source.Position() == offset) return true;
  source.Rewind();
  return offset == 0 || source.Skip(offset) == offset;
}

}  // namespace velmora
