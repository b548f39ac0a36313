#include <gtest/gtest.h>

#include <string>

#include "container/cp1252.h"
#include "container/media_info_completion.h"
#include "container/metadata.h"
#include "tests/container/test_files.h"

namespace velmora {
namespace {

using testing::Bytes;

TEST(MediaInfoCompletion, FileNameIsTheLastPartOfThePath) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/home/me/clips/clip.vlm", "clip.vlm"},
      {"\\My Documents\\clip.vlm", "clip.vlm"},
      {"C:\\dir/mixed\\clip.vlm", "clip.vlm"},
      {"C:clip.vlm", "clip.vlm"},
      {"dir/a:b.vlm", "a:b.vlm"},  // a separator wins over a colon
      {"clip.vlm", "clip.vlm"},
      {"clips/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
}

TEST(MediaInfoCompletion, CreationDateIsReadAsDdMmYyyy) {
  struct Case {
    const char* text;
    std::uint16_t day, month, year;
  };
  const Case cases[] = {
      {"05112000", 5, 11, 2000},
      {"25122000", 25, 12, 2000},
      {"2512200", 0, 0, 0},  // 7 characters: no date
      {"", 0, 0, 0},
      {"251220001999", 25, 12, 2000},  // only the first 8 count
      {"ab112000", 0, 11, 2000},       // not digits: 0
      {" 5 1 200", 5, 1, 200},         // leading white space, as atoi skips it
      {"5x112000", 5, 11, 2000},       // digits up to the first other character
      {"+1-12000", 1, 65535, 2000},    // a sign is read; the 16-bit field wraps as stored
  };
  for (const Case& c : cases) {
    const CreationDate date = ParseCreationDate(c.text);
    EXPECT_EQ(date.day, c.day) << c.text;
    EXPECT_EQ(date.month, c.month) << c.text;
    EXPECT_EQ(date.year, c.year) << c.text;
  }
}

TEST(MediaInfoCompletion, TakesTheTextsOfTheirSlots) {
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "Caf\xE9 \x80";
  texts.slots[kSlotAuthor] = "Ren\xE9\x99";
  texts.slots[kSlotCreationDate] = "05112000";
  texts.slots[kSlotCopyright] = "\xA9 1999";
  texts.slots[kSlotRating] = "PG";
  texts.slots[26] = "not shown";
  MetadataTable table;
  MetadataRecord record;
  ASSERT_TRUE(ParseMetadata(kMetadataWithTexts, BuildMetadata(0, texts), table, record));

  MediaInfo info;
  info.frame_count = 12;  // the numbers of the scan stay
  CompleteMediaInfo(info, "/clips/demo.vlm", table);
  EXPECT_EQ(info.file_name, "demo.vlm");
  EXPECT_EQ(info.title, "Caf\u00E9 \u20AC");
  EXPECT_EQ(info.author, "Ren\u00E9\u2122");
  EXPECT_EQ(info.copyright, "\u00A9 1999");
  EXPECT_EQ(info.rating, "PG");
  EXPECT_EQ(info.created_day, 5);
  EXPECT_EQ(info.created_month, 11);
  EXPECT_EQ(info.created_year, 2000);
  EXPECT_EQ(info.frame_count, 12u);

  // A date that is cut short, and empty slots, leave their fields empty.
  Bytes payload = BuildMetadata(0);
  payload[10] = 0x20;  // slot 29 only: the date
  payload.insert(payload.end(), {'0', '5', '1', '1', 0, '0', '0', '0'});
  ASSERT_TRUE(ParseMetadata(kMetadataWithTexts, payload, table, record));
  CompleteMediaInfo(info, "clip.vlm", table);
  EXPECT_EQ(info.title, "");
  EXPECT_EQ(info.created_day, 0) << "fewer than 8 characters before the NUL";
  EXPECT_EQ(info.created_year, 0);
}

TEST(Cp1252, ConvertsEveryByte) {
  // The 0x80-0x9F row, where the code page differs from Latin-1; unassigned bytes keep their
  // value as control characters.
  const char32_t row[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  const auto utf8 = [](char32_t code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  };
  for (unsigned byte = 1; byte < 256; ++byte) {
    const char32_t expected = byte >= 0x80 && byte < 0xA0 ? row[byte - 0x80] : byte;
    const std::string in(1, static_cast<char>(byte));
    EXPECT_EQ(Cp1252ToUtf8(in), utf8(expected)) << byte;
  }
  EXPECT_EQ(Cp1252ToUtf8("a\x80z\xFF"), "a\u20ACz\u00FF");
  EXPECT_EQ(Cp1252ToUtf8(""), "");
}

TEST(Cp1252, UnicodeGoesBackToTheSameBytes) {
  const std::string unassigned = "\x81\x8D\x8F\x90\x9D";
  for (unsigned byte = 1; byte < 256; ++byte) {
    const std::string in(1, static_cast<char>(byte));
    const std::string back = unassigned.find(in) == std::string::npos ? in : "?";
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(in)), back) << byte;
  }
  struct Case {
    const char* utf8;
    const char* cp1252;
  };
  const Case cases[] = {
      {"caf\u00E9 \u20AC5",
       "caf\xE9 \x80"
       "5"},
      {"\u4E2D", "?"},            // not in the code page
      {"\xC3", "?"},              // cut off
      {"a\xC3(b", "a?(b"},        // a lead byte without its continuation
      {"\xF0\x9F\x8E\xAC", "?"},  // outside the basic plane
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

}  // namespace
}  // namespace velmora
