#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <span>
#include <vector>

#include "container/media_source.h"

namespace velmora::gst {

// The file behind a sink pad in pull mode, as a media source: reads pull byte ranges from
// upstream (through a read-ahead block, so the many small reads of chunk headers cost one
// pull each 64 KB), a skip only moves the position. A pull that fails (flushing, an error)
// reads short, as a failed file read does; `flow()` tells why.
class PadPullSource final : public MediaSource {
 public:
  static constexpr std::uint32_t kBlock = 64 * 1024;

  // `length` is the upstream size in bytes.
  PadPullSource(GstPad* pad, std::uint32_t length);

  std::uint32_t Read(std::span<std::uint8_t> buffer) override;
  std::uint32_t Skip(std::uint32_t count) override;
  std::uint32_t Length() override { return length_; }
  std::uint32_t Rewind() override {
    position_ = 0;
    return 0;
  }
  std::uint32_t Position() override { return position_; }

  GstFlowReturn flow() const { return flow_; }
  void ClearFlow() { flow_ = GST_FLOW_OK; }

 private:
  std::uint32_t Pull(std::uint64_t offset, std::span<std::uint8_t> into);

  GstPad* pad_;
  std::uint32_t length_;
  std::uint32_t position_ = 0;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_start_ = 0;
  std::uint32_t block_size_ = 0;
  GstFlowReturn flow_ = GST_FLOW_OK;
};

}  // namespace velmora::gst
