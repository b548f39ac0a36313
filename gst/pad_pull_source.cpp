/*
 * Serves sequential reads from pulled byte ranges. Read copies from the cached block while the
 * position lies in it; otherwise it refills the block or, for a large remainder, pulls straight
 * into the caller's memory. Skip moves the position alone, so the block stays usable after a short
 * skip.
 */
#include "gst/pad_pull_source.h"

#include <algorithm>
#include <cstring>

namespace velmora::gst {

PadPullSource::PadPullSource(GstPad* pad, std::uint32_t length)
    : pad_(pad), length_(length), block_(kBlock) {}

std::uint32_t PadPullSource::Pull(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (into.empty() || offset >= length_) return 0;
  const auto size = static_cast<guint>(std::min<std::uint64_t>(into.size(), length_ - offset));
  GstBuffer* buffer = nullptr;
  const GstFlowReturn flow = gst_pad_pull_range(pad_, offset, size, &buffer);
  if (flow != GST_FLOW_OK) {
    // The end of the file is an ordinary short read, so it leaves flow_ as it was; only other
    // failures are recorded.
    if (flow != GST_FLOW_EOS) flow_ = flow;
    return 0;
  }
  const gsize got = gst_buffer_extract(buffer, 0, into.data(), size);
  gst_buffer_unref(buffer);
  return static_cast<std::uint32_t>(got);
}

std::uint32_t PadPullSource::Read(std::span<std::uint8_t> buffer) {
  std::uint32_t done = 0;
  while (done < buffer.size()) {
    const std::uint64_t at = position_;
    if (at >= block_start_ && at < block_start_ + block_size_) {
      const auto offset = static_cast<std::size_t>(at - block_start_);
      const std::size_t count = std::min(buffer.size() - done, block_size_ - offset);
      std::memcpy(buffer.data() + done, block_.data() + offset, count);
      done += static_cast<std::uint32_t>(count);
      position_ += static_cast<std::uint32_t>(count);
      continue;
    }
    const std::span<std::uint8_t> rest = buffer.subspan(done);
    if (rest.size() >= kBlock) {
      // Large payloads go straight into the caller's buffer.
      const std::uint32_t got = Pull(at, rest);
      done += got;
      position_ += got;
      break;
    }
    block_start_ = at;
    block_size_ = Pull(at, block_);
    // A failed refill leaves the block empty, so no position matches it and the next Read pulls
    // again.
    if (block_size_ == 0) break;
  }
  return done;
}

std::uint32_t PadPullSource::Skip(std::uint32_t count) {
  if (count > UINT32_MAX - position_) return 0;
  position_ += count;
  return count;
}

}  // namespace velmora::gst
