/*
 * Checks the byte cursor and the parsers that turn chunk payloads into stream headers and
 * metadata, with input that is whole, too long or cut short. The two kinds of parser treat short
 * input differently: stream headers read missing fields as zero, while metadata is refused until
 * its fixed record is complete, after which the texts may break off anywhere. The metadata tests
 * share a fixture whose table lives through all Parse calls of one test, which is how they see
 * whether earlier texts are replaced or kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "container/byte_reader.h"
#include "container/metadata.h"
#include "container/stream_headers.h"
#include "tests/container/test_files.h"

namespace velmora {
namespace {

using testing::Bytes;

// Two reads use six of the seven bytes, so the next 16-bit read finds only 0xDE, puts it in the
// high byte and sets overrun. Later reads give zero or nothing.
TEST(ByteCursor, ReadsBigEndianAndNeverPastTheEnd) {
  const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  ByteCursor cursor(bytes);
  EXPECT_EQ(ReadBE16(cursor), 0x1234);
  EXPECT_EQ(ReadBE32(cursor), 0x56789ABCu);
  EXPECT_FALSE(cursor.overrun());
  EXPECT_EQ(ReadBE16(cursor), 0xDE00) << "the missing low byte reads as 0";
  EXPECT_TRUE(cursor.overrun());
  EXPECT_EQ(cursor.remaining(), 0u);
  EXPECT_EQ(ReadBE32(cursor), 0u);
  EXPECT_TRUE(cursor.ReadBytes(3).empty());

  // Asking for too many bytes yields those that are left, not an empty result; overrun is what
  // tells the two apart.
  ByteCursor short_take(bytes);
  EXPECT_EQ(short_take.ReadBytes(10).size(), 7u);
  EXPECT_TRUE(short_take.overrun());
}

// Ten bytes are read and the trailing 99 is ignored. Width and height are big-endian: 0x0140 =
// 320, 0x00F0 = 240. Both rate codes checked count fifths of a frame per second: 75 / 5 = 15.
TEST(StreamHeaders, VideoHeaderFields) {
  const VideoStreamHeader header =
      ParseVideoStreamHeader(Bytes{2, 75, 0x01, 0x40, 0x00, 0xF0, 1, 2, 3, 4, 99});
  EXPECT_EQ(header.stream_kind, 2);
  EXPECT_EQ(header.frame_rate_code, 75);
  EXPECT_EQ(header.width, 320);
  EXPECT_EQ(header.height, 240);
  EXPECT_EQ(header.reserved, 0x01020304u);
  EXPECT_FLOAT_EQ(FrameRateOfCode(75), 15.0f);
  EXPECT_FLOAT_EQ(FrameRateOfCode(50), 10.0f);
}

TEST(StreamHeaders, ShortStreamHeadersReadTheirMissingFieldsAsZero) {
  const VideoStreamHeader video = ParseVideoStreamHeader(Bytes{1, 50, 0x01, 0x40});
  EXPECT_EQ(video.stream_kind, 1);
  EXPECT_EQ(video.width, 320);
  EXPECT_EQ(video.height, 0);
  EXPECT_EQ(ParseVideoStreamHeader(Bytes{}).stream_kind, 0) << "no stream kind: no video";

  // The cut falls inside the sample count: its high byte 0x01 is there and the low one reads as
  // zero, which makes 0x0100 = 256.
  const AudioStreamHeader audio = ParseAudioStreamHeader(Bytes{1, 0x02, 0x01});
  EXPECT_EQ(audio.codec_kind, 1);
  EXPECT_EQ(audio.sample_rate, 8000);
  EXPECT_EQ(audio.samples_per_chunk, 0x0100);
  EXPECT_EQ(ParseAudioStreamHeader(Bytes{}).codec_kind, 0) << "no codec kind: no sound";
}

// The low four bits of the format byte are the rate code, and the top three carry code size and
// stereo. All four rate bits count: with only three, 0x09 would pass for code 1 and double its
// samples. Codes 1 and 3 both mean 11025 Hz, but only code 1 turns a stored 512 into 1024.
TEST(StreamHeaders, AudioRateCodesAndFormatBits) {
  struct Case {
    std::uint8_t format_byte;
    std::uint16_t stored_samples;
    std::uint16_t sample_rate;
    std::uint16_t samples_per_chunk;
    bool doubling;
    std::uint8_t code_size;
    bool stereo;
  };
  const Case cases[] = {
      {0x01, 512, 11025, 1024, true, 0, false},  // rate code 1 doubles
      {0x03, 512, 11025, 512, false, 0, false},
      {0x02, 400, 8000, 400, false, 0, false},
      {0x07, 1, 44100, 1, false, 0, false},
      {0x09, 512, 0, 512, false, 0, false},  // codes 8-15 have no rate
      {0x00, 512, 0, 512, false, 0, false},
      {0xE4, 100, 16000, 100, false, 3, true},   // code size 3, stereo
      {0x14, 100, 16000, 100, false, 0, false},  // bit 4 alone is not stereo
  };
  for (const Case& c : cases) {
    const Bytes payload = {2,
                           c.format_byte,
                           static_cast<std::uint8_t>(c.stored_samples >> 8),
                           static_cast<std::uint8_t>(c.stored_samples),
                           0xA,
                           0xB,
                           0xC,
                           0xD};
    const AudioStreamHeader header = ParseAudioStreamHeader(payload);
    // Streamed as an int, because a std::uint8_t would be printed as a character.
    const int format = c.format_byte;
    EXPECT_EQ(header.codec_kind, 2) << format;
    EXPECT_EQ(header.sample_rate, c.sample_rate) << format;
    EXPECT_EQ(header.samples_per_chunk, c.samples_per_chunk) << format;
    EXPECT_EQ(header.rate_doubling, c.doubling) << format;
    EXPECT_EQ(header.code_size_field, c.code_size) << format;
    EXPECT_EQ(header.stereo(), c.stereo) << format;
    EXPECT_EQ(header.reserved, 0x0A0B0C0Du) << format;
  }
}

// googletest builds a new fixture for each test, so every test starts with its own table, while
// Parse calls within a test work on the same one.
class MetadataTest : public ::testing::Test {
 protected:
  bool Parse(std::uint8_t sub_kind, const Bytes& payload) {
    return ParseMetadata(sub_kind, payload, table_, record_);
  }
  std::string Text(int slot) const { return std::string(table_.Text(slot)); }

  MetadataTable table_;
  MetadataRecord record_;
};

TEST_F(MetadataTest, TextsFillTheTableAndTheDateHasNoLengthByte) {
  MetadataTexts texts;
  texts.slots[31] = "Title";
  texts.slots[30] = "Author";
  texts.slots[29] = "05112000";
  texts.slots[28] = "(c)";
  texts.slots[0] = std::string(255, 'z');
  ASSERT_TRUE(Parse(255, BuildMetadata(77, texts)));
  EXPECT_EQ(record_.frame_count, 77);
  // Bit n of the mask stands for slot n: bits 31 to 28 and bit 0 are set. Slot 0 holds 255
  // characters, the most a one-byte length can state.
  EXPECT_EQ(record_.slot_mask, 0xF0000001u);
  EXPECT_EQ(Text(31), "Title");
  EXPECT_EQ(Text(30), "Author");
  EXPECT_EQ(Text(29), "05112000");
  EXPECT_EQ(Text(28), "(c)");
  EXPECT_EQ(Text(27), "");
  EXPECT_EQ(Text(0), std::string(255, 'z'));
  EXPECT_EQ(Text(32), "");
  EXPECT_EQ(Text(-1), "");
}

TEST_F(MetadataTest, ALaterTextChunkReplacesTheWholeTable) {
  MetadataTexts first;
  first.slots[31] = "Old title";
  first.slots[5] = "kept?";
  ASSERT_TRUE(Parse(255, BuildMetadata(0, first)));
  MetadataTexts second;
  second.slots[30] = "New author";
  ASSERT_TRUE(Parse(255, BuildMetadata(0, second)));
  EXPECT_EQ(Text(31), "") << "a clear mask bit empties the slot";
  EXPECT_EQ(Text(5), "");
  EXPECT_EQ(Text(30), "New author");
}

// The record is still read, as the frame count of 12 shows; only the texts behind it are ignored.
TEST_F(MetadataTest, OtherSubKindsLeaveTheTableAlone) {
  MetadataTexts texts;
  texts.slots[31] = "Title";
  ASSERT_TRUE(Parse(255, BuildMetadata(0, texts)));
  MetadataTexts other;
  other.slots[31] = "Other";
  for (const int sub_kind : {254, 0, 253}) {
    ASSERT_TRUE(Parse(static_cast<std::uint8_t>(sub_kind), BuildMetadata(12, other)));
    EXPECT_EQ(record_.frame_count, 12);
    EXPECT_EQ(Text(31), "Title") << sub_kind;
  }
}

// The texts are stored after a successful Parse, so any text lost here would mean that the table
// was cleared before the record was known to be complete.
TEST_F(MetadataTest, AShortRecordIsRefusedWithTheTableUntouched) {
  MetadataTexts texts;
  texts.slots[31] = "Title";
  ASSERT_TRUE(Parse(255, BuildMetadata(0, texts)));
  const Bytes record = BuildMetadata(5);
  for (std::size_t length = 0; length < kMetadataRecordSize; ++length) {
    EXPECT_FALSE(Parse(255, testing::Prefix(record, length))) << length;
    EXPECT_EQ(Text(31), "Title") << length;
  }
}

TEST_F(MetadataTest, ATextCutByTheEndOfThePayloadKeepsWhatIsThere) {
  MetadataTexts texts;
  texts.slots[31] = "Title";
  texts.slots[29] = "05112000";
  texts.slots[28] = "Copyright";
  const Bytes full = BuildMetadata(0, texts);
  struct Case {
    std::size_t cut_from_end;
    const char* title;
    const char* date;
    const char* copyright;
  };
  const Case cases[] = {
      {0, "Title", "05112000", "Copyright"},
      {1, "Title", "05112000", "Copyrigh"},
      {9, "Title", "05112000", ""},   // only the length byte of slot 28 is there
      {10, "Title", "05112000", ""},  // not even that
      {13, "Title", "05112", ""},     // the date runs out
      {18, "Title", "", ""},
      {19, "Titl", "", ""},
      {24, "", "", ""},  // just the record
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Parse(255, testing::Prefix(full, full.size() - c.cut_from_end))) << c.cut_from_end;
    EXPECT_EQ(Text(31), c.title) << c.cut_from_end;
    EXPECT_EQ(Text(29), c.date) << c.cut_from_end;
    EXPECT_EQ(Text(28), c.copyright) << c.cut_from_end;
  }
}

TEST_F(MetadataTest, ATextEndsAtItsFirstNul) {
  Bytes payload = BuildMetadata(0);
  // Byte 13 is the lowest byte of the big-endian slot mask, so its bit 0 selects slot 0.
  payload[13] = 0x01;  // slot 0 only
  // The length byte counts all four bytes, including the NUL and the 'c' that are then dropped.
  payload.insert(payload.end(), {4, 'a', 'b', 0, 'c'});
  ASSERT_TRUE(Parse(255, payload));
  EXPECT_EQ(Text(0), "ab");
}

}  // namespace
}  // namespace velmora
