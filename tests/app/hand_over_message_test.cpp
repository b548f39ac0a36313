// What a second copy sends the first: the requests as encoded, read back in pieces of any size,
// and every kind of damaged or hostile message refused.
#include <gtest/gtest.h>

#include <cstring>

#include "app/core/hand_over_message.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Event = HandOverReader::Event;
using namespace std::string_view_literals;

// Takes the first part by value and appends to that copy, so calls can be nested without changing
// the callers' bytes.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes U32(std::uint32_t value) {
  // Lowest byte first: 1034 is 0x040A and becomes 0A 04 00 00.
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A copy-data request with any header and payload, right or wrong.
Bytes CopyData(std::uint32_t data_kind, std::uint32_t size, const Bytes& payload) {
  // The header is three numbers, 12 bytes in all. The size is written as given and not taken from
  // the payload, which lets a case claim more or fewer bytes than it sends.
  return Concat(Concat(Concat(U32(kHandOverCopyData), U32(data_kind)), U32(size)), payload);
}

Bytes Utf16(std::u16string_view text) {
  Bytes out;
  // Goes by the view's length and not by a terminator, so zeros inside the text are encoded as
  // well; callers add the final zero themselves.
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

// Everything the reader reports for `bytes` fed `piece` bytes at a time.
std::vector<Event> Events(const Bytes& bytes, std::size_t piece, std::u16string* line = nullptr) {
  HandOverReader reader;
  std::vector<Event> events;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t size = std::min(piece, bytes.size() - at);
    std::span<const std::uint8_t> rest(bytes.data() + at, size);
    // One piece can hold the end of one request and the start of the next, so what a step leaves
    // unused is fed again until the piece is empty.
    while (!rest.empty()) {
      const HandOverReader::Step step = reader.Feed(rest);
      if (step.event != Event::kNeedMore) events.push_back(step.event);
      // Stops at the first fault, so kMalformed can only be the last event, and `line` is then
      // left as the caller had it.
      if (step.event == Event::kMalformed) return events;
      rest = rest.subspan(step.used);
    }
    at += size;
  }
  if (line != nullptr) *line = reader.command_line();
  return events;
}

TEST(HandOverMessageTest, TheCommandLineGoesAsZeroTerminatedUtf16WithItsSizeInBytes) {
  const Bytes bytes = EncodeCommandLine(u"/tmp/a.vlm");
  // 12 header bytes, then ten characters and a terminator at two bytes each: 11 * 2 = 22.
  ASSERT_EQ(bytes.size(), 12u + 22u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
            Concat(Concat(U32(2), U32(1034)), U32(22)));  // dwData 1034, cbData (10 + 1) * 2
  EXPECT_EQ(bytes[12], '/');
  EXPECT_EQ(bytes[13], 0);
  EXPECT_EQ(bytes[32], 0);
  EXPECT_EQ(bytes[33], 0);
  EXPECT_EQ(EncodeComeForward(), U32(1));
  // An empty result is how the encoder refuses a line, be it empty or one unit over the limit.
  EXPECT_TRUE(EncodeCommandLine(u"").empty());
  EXPECT_TRUE(EncodeCommandLine(std::u16string(kMaxCommandLineUnits + 1, u'a')).empty());
}

TEST(HandOverMessageTest, ASecondCopysRequestsReadAloneInAnyPieces) {
  // The slash and the repeated letter add up to exactly kMaxCommandLineUnits, the longest line
  // that must still go through.
  const std::u16string longest = u"/" + std::u16string(kMaxCommandLineUnits - 1, u'\u00e9');
  const std::u16string lines[] = {u"/tmp/a.vlm", u"/clips/Ünïcödé \U0001F3AC.vlm", longest};
  for (const std::u16string& line : lines) {
    const Bytes bytes = Concat(EncodeComeForward(), EncodeCommandLine(line));
    // Pieces of 1, 3 and 7 bytes cut through numbers, UTF-16 units and the surrogate pair of
    // U+1F3AC; the last size sends both requests in one piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
      std::u16string read;
      EXPECT_EQ(Events(bytes, piece, &read),
                (std::vector<Event>{Event::kComeForward, Event::kCommandLine}))
          << "pieces of " << piece;
      EXPECT_EQ(read, line);
    }
  }
  // Each request alone is a whole conversation too.
  EXPECT_EQ(Events(EncodeComeForward(), 1), std::vector<Event>{Event::kComeForward});
  EXPECT_EQ(Events(EncodeCommandLine(u"/a"), 5), std::vector<Event>{Event::kCommandLine});
  // The text ends at its terminator, as a zero-terminated string is read.
  std::u16string read;
  // Four units make the 8 bytes: '/', 'a', the zero and a 'z' that must not reach the command
  // line.
  EXPECT_EQ(Events(CopyData(1034, 8, Utf16(u"/a\0z"sv)), 8, &read),
            std::vector<Event>{Event::kCommandLine});
  EXPECT_EQ(read, u"/a");
}

TEST(HandOverMessageTest, AnythingMalformedIsRefusedBeforeItIsKept) {
  // Six characters and the zero are 7 units, 14 bytes. The odd case adds one byte to make 15, so
  // its size matches its payload and only the oddness is wrong.
  const Bytes good = Utf16(u"/a.vlm\0"sv);
  const auto good_size = static_cast<std::uint32_t>(good.size());
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"unknown kind", U32(3)},
      {"kind zero", U32(0)},
      {"dwData 0", CopyData(0, good_size, good)},
      {"dwData sharing a bit with 1034", CopyData(2, good_size, good)},
      {"dwData 1034 with more bits", CopyData(1034 | 0x10000, good_size, good)},
      {"odd cbData", CopyData(1034, 15, Concat(good, {0}))},
      {"cbData 0", CopyData(1034, 0, {})},
      {"only a terminator", CopyData(1034, 2, {0, 0})},
      {"cbData past the bound", CopyData(1034, kMaxCopyDataBytes + 2, {})},
      {"cbData near 4 GB", CopyData(1034, 0xFFFFFFFE, {})},
      {"no terminator inside cbData", CopyData(1034, 12, Utf16(u"/a.vlm"))},
      {"lone high surrogate", CopyData(1034, 8, Utf16(u"/a\xD800\0"sv))},
      {"lone low surrogate", CopyData(1034, 8, Utf16(u"/\xDC00z\0"sv))},
      {"come forward twice", Concat(EncodeComeForward(), EncodeComeForward())},
      {"come forward after the copy data", Concat(EncodeCommandLine(u"/a"), EncodeComeForward())},
      {"two command lines", Concat(EncodeCommandLine(u"/a"), EncodeCommandLine(u"/b"))},
      {"a byte after the last request", Concat(EncodeCommandLine(u"/a"), {0})},
  };
  for (const auto& c : cases) {
    // Byte by byte, then whole. The oversized claims come with no payload, so they have to be
    // refused on the header alone.
    for (const std::size_t piece : {std::size_t{1}, c.bytes.size()}) {
      const std::vector<Event> events = Events(c.bytes, piece);
      ASSERT_FALSE(events.empty()) << c.what;
      // Only the last event is compared, because some cases start with a valid request that is
      // reported before the fault.
      EXPECT_EQ(events.back(), Event::kMalformed) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(HandOverMessageTest, AfterAFaultNothingMoreIsRead) {
  HandOverReader reader;
  const Bytes bad = U32(9);
  EXPECT_EQ(reader.Feed(bad).event, Event::kMalformed);
  const Bytes fine = EncodeCommandLine(u"/a");
  EXPECT_EQ(reader.Feed(fine).event, Event::kMalformed);
  // The refusal is lasting: even an empty piece, which carries no fault itself, reports it again.
  EXPECT_EQ(reader.Feed({}).event, Event::kMalformed);
  EXPECT_TRUE(reader.command_line().empty());
}

}  // namespace
}  // namespace velmora
