#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What a second copy of the player says to the first over the local socket. All numbers are
// 32-bit little-endian. A connection carries, in this order and each at most once:
//
//   come forward   kind 1
//   copy data      kind 2, dwData, cbData, then cbData bytes: the command line as UTF-16LE
//                  text ending in a zero unit (cbData = (characters + 1) * 2)
//
// The first copy answers each request with one byte, kHandOverAccepted or kHandOverIgnored.
inline constexpr std::uint32_t kHandOverComeForward = 1;
inline constexpr std::uint32_t kHandOverCopyData = 2;
inline constexpr std::uint32_t kCopyDataCommandLine = 1034;  // dwData of a command line
inline constexpr std::size_t kMaxCommandLineUnits = 4096;    // UTF-16 units, zero excluded
inline constexpr std::uint32_t kMaxCopyDataBytes = (kMaxCommandLineUnits + 1) * 2;
inline constexpr std::uint8_t kHandOverAccepted = 1;
inline constexpr std::uint8_t kHandOverIgnored = 0;

std::vector<std::uint8_t> EncodeComeForward();
// The copy-data request for a command line; empty when the line is empty or too long.
std::vector<std::uint8_t> EncodeCommandLine(std::u16string_view command_line);

// Reads one connection's requests as the bytes come, in pieces of any size. It keeps at most
// one request's bytes (the copy data's cbData is checked before anything is kept), and once it
// has found a fault it finds nothing more: the connection is to be dropped.
class HandOverReader {
 public:
  enum class Event {
    kNeedMore,     // every byte taken, no request complete
    kComeForward,  // a come-forward request
    kCommandLine,  // the copy data, checked: command_line() holds it
    kMalformed,    // a fault: an unknown kind, dwData not 1034, a bad cbData, no terminator,
                   // broken UTF-16, an empty line, a request out of order or bytes after the last
  };
  struct Step {
    Event event;
    std::size_t used;  // bytes taken; the rest belongs to the next call
  };

  Step Feed(std::span<const std::uint8_t> bytes);
  // The copy data's text up to its terminator, once kCommandLine has been found.
  const std::u16string& command_line() const { return command_line_; }

 private:
  enum class Stage { kKind, kCopyHeader, kPayload, kDone, kFailed };
  // Takes bytes into header_ until it holds `wanted`; true once it does.
  bool FillHeader(std::span<const std::uint8_t> bytes, std::size_t& used, std::size_t wanted);
  bool CheckCopyHeader();
  bool DecodePayload();

  Stage stage_ = Stage::kKind;
  bool came_forward_ = false;
  std::uint8_t header_[12] = {};
  std::size_t header_bytes_ = 0;
  std::uint32_t payload_size_ = 0;
  std::vector<std::uint8_t> payload_;
  std::u16string command_line_;
};

}  // namespace velmora
