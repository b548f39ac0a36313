/*
 * Writes the hand-over requests as bytes and reads them back from a stream that may be cut
 * anywhere. HandOverReader::Feed is a state machine: FillHeader gathers the kind and then the rest
 * of the copy header, CheckCopyHeader tests it, and the collected payload goes to DecodePayload.
 * The stage and the partly filled buffers stay in the reader between calls, so a call may end in
 * the middle of a field. Feed returns as soon as it has an event, and the caller passes the bytes
 * after `used` in again to go on.
 */
#include "app/core/hand_over_message.h"

#include <algorithm>

namespace velmora {
namespace {

// Shifting makes the result independent of the host's byte order: 1034 goes out as 0A 04 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Each byte is widened to 32 unsigned bits first; as a plain int, a top byte of 0x80 or more would
// not fit after the shift by 24.
std::uint32_t U32At(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Every surrogate in a pair, high then low.
bool IsWellFormed(std::u16string_view text) {
  // A good pair is stepped over whole, so a low surrogate met at the top of the loop has no high
  // one before it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsLowSurrogate(text[i])) return false;
    if (!IsHighSurrogate(text[i])) continue;
    if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) return false;
    ++i;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeComeForward() {
  std::vector<std::uint8_t> out;
  PutU32(out, kHandOverComeForward);
  return out;
}

std::vector<std::uint8_t> EncodeCommandLine(std::u16string_view command_line) {
  if (command_line.empty() || command_line.size() > kMaxCommandLineUnits) return {};
  // The terminator is counted: 4 units give (4 + 1) * 2 = 10 bytes, and 22 with the header. The
  // length test above keeps this far inside 32 bits.
  const auto size = static_cast<std::uint32_t>((command_line.size() + 1) * 2);
  std::vector<std::uint8_t> out;
  out.reserve(12 + size);
  PutU32(out, kHandOverCopyData);
  PutU32(out, kCopyDataCommandLine);
  PutU32(out, size);
  for (const char16_t unit : command_line) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// header_bytes_ carries over between calls and from one stage to the next. When 12 bytes are
// wanted after the kind, the 4 already held count, so 8 more are taken and the two fields land at
// offsets 4 and 8.
bool HandOverReader::FillHeader(std::span<const std::uint8_t> bytes, std::size_t& used,
                                std::size_t wanted) {
  const std::size_t take = std::min(wanted - header_bytes_, bytes.size() - used);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(used), take, header_ + header_bytes_);
  header_bytes_ += take;
  used += take;
  return header_bytes_ == wanted;
}

bool HandOverReader::CheckCopyHeader() {
  const std::uint32_t data_kind = U32At(header_ + 4);
  payload_size_ = U32At(header_ + 8);
  // At least one character and its terminator, whole UTF-16 units, within the bound.
  if (data_kind != kCopyDataCommandLine) return false;
  if (payload_size_ < 4 || payload_size_ % 2 != 0 || payload_size_ > kMaxCopyDataBytes) {
    return false;
  }
  // Memory is reserved only after the size has passed its bound, so a sender's number cannot ask
  // for more than 8194 bytes.
  payload_.clear();
  payload_.reserve(payload_size_);
  return true;
}

bool HandOverReader::DecodePayload() {
  command_line_.clear();
  // CheckCopyHeader has refused odd sizes, so payload_[i + 1] exists for every i here.
  for (std::size_t i = 0; i < payload_.size(); i += 2) {
    const auto unit = static_cast<char16_t>(payload_[i] | payload_[i + 1] << 8);
    if (unit == 0) {
      // The text ends at its terminator, as a zero-terminated string is read.
      return !command_line_.empty() && IsWellFormed(command_line_);
    }
    command_line_.push_back(unit);
  }
  return false;  // no terminator inside cbData
}

HandOverReader::Step HandOverReader::Feed(std::span<const std::uint8_t> bytes) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    switch (stage_) {
      case Stage::kKind: {
        if (!FillHeader(bytes, used, 4)) break;
        const std::uint32_t kind = U32At(header_);
        // A second come-forward fails this test and then falls into the malformed case below, as
        // it is not copy data either. Clearing header_bytes_ lets the next request fill the header
        // from its start.
        if (kind == kHandOverComeForward && !came_forward_) {
          came_forward_ = true;
          header_bytes_ = 0;
          return {Event::kComeForward, used};
        }
        if (kind != kHandOverCopyData) {
          stage_ = Stage::kFailed;
          return {Event::kMalformed, used};
        }
        stage_ = Stage::kCopyHeader;
        break;
      }
      case Stage::kCopyHeader:
        if (!FillHeader(bytes, used, 12)) break;
        if (!CheckCopyHeader()) {
          stage_ = Stage::kFailed;
          return {Event::kMalformed, used};
        }
        stage_ = Stage::kPayload;
        break;
      case Stage::kPayload: {
        // No more than the announced size is taken; bytes beyond it stay uncounted in `used` and
        // meet kDone on the next call.
        const std::size_t take =
            std::min<std::size_t>(payload_size_ - payload_.size(), bytes.size() - used);
        payload_.insert(payload_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(used),
                        bytes.begin() + static_cast<std::ptrdiff_t>(used + take));
        used += take;
        if (payload_.size() < payload_size_) break;
        const bool good = DecodePayload();
        payload_ = {};
        stage_ = good ? Stage::kDone : Stage::kFailed;
        return {good ? Event::kCommandLine : Event::kMalformed, used};
      }
      case Stage::kDone:  // nothing may follow the copy data
      case Stage::kFailed:
        stage_ = Stage::kFailed;
        return {Event::kMalformed, used};
    }
  }
  // An empty piece after a fault still reports the fault.
  if (stage_ == Stage::kFailed) return {Event::kMalformed, used};
  return {Event::kNeedMore, used};
}

}  // namespace velmora
