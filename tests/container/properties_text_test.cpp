// The Properties fields as the player's sheet and vlm info show them: each rule with the
// values where it changes its answer.
#include "container/properties_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The base clip each case alters in one respect. It leaves the sound fields and the creation date
// at their defaults, which is what the "no sound" case relies on.
MediaInfo SoundlessClip() {
  MediaInfo info;
  info.format_version = 3;
  info.file_size = 6820;
  info.duration = 2;
  info.frame_count = 20;
  info.width = 176;
  info.height = 144;
  info.frame_rate = 10.0f;
  info.colour_depth = 8;
  return info;
}

TEST(PropertiesText, EachDetailFollowsItsRule) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything; the member
    // pointer below picks the one string that is compared.
    void (*change)(MediaInfo&);
    std::string PropertiesFields::*field;
    const char* shown;
  };
  // Sizes are divided by 1024 and cut, not rounded: 1535000 / 1024 is 1499.02 and shows 1499, and
  // 1023 shows 0. Minutes do not roll over into hours, so 6000 s is 100:00. A value of zero gives
  // an empty string, except for sound, which says "none".
  const Case cases[] = {
      {"version 3", [](MediaInfo& i) { i.format_version = 3; }, &PropertiesFields::file_type,
       "VLM v3"},
      {"version 5, as stored", [](MediaInfo& i) { i.format_version = 5; },
       &PropertiesFields::file_type, "VLM v5"},
      {"1 535 000 bytes", [](MediaInfo& i) { i.file_size = 1535000; }, &PropertiesFields::file_size,
       "1499 kBytes"},
      {"under a kilobyte", [](MediaInfo& i) { i.file_size = 1023; }, &PropertiesFields::file_size,
       "0 kBytes"},
      {"largest size", [](MediaInfo& i) { i.file_size = 0xFFFFFFFF; }, &PropertiesFields::file_size,
       "4194303 kBytes"},
      {"one frame: no duration", [](MediaInfo& i) { i.duration = 0; },
       &PropertiesFields::media_length, ""},
      {"65 s", [](MediaInfo& i) { i.duration = 65; }, &PropertiesFields::media_length, "01:05"},
      {"100 minutes", [](MediaInfo& i) { i.duration = 6000; }, &PropertiesFields::media_length,
       "100:00"},
      {"one frame counted", [](MediaInfo& i) { i.frame_count = 1; },
       &PropertiesFields::total_frames, "1"},
      {"no frames", [](MediaInfo& i) { i.frame_count = 0; }, &PropertiesFields::total_frames, ""},
      {"no width", [](MediaInfo& i) { i.width = 0; }, &PropertiesFields::picture_size, ""},
      {"picture", [](MediaInfo& i) { i.width = 320; }, &PropertiesFields::picture_size, "320x144"},
      {"12.5 frames/sec", [](MediaInfo& i) { i.frame_rate = 12.5f; }, &PropertiesFields::frame_rate,
       "12.5 frames/sec"},
      {"no frame rate", [](MediaInfo& i) { i.frame_rate = 0.0f; }, &PropertiesFields::frame_rate,
       ""},
      {"22050 Hz",
       [](MediaInfo& i) {
         // Both fields are needed: the next case sets a rate but no channels and still expects
         // "none". The rate is shown in whole kHz, 22050 as 22.
         i.sample_rate = 22050;
         i.audio_channels = 1;
       },
       &PropertiesFields::audio_format, "22 kHz, mono"},
      {"a rate without a stream", [](MediaInfo& i) { i.sample_rate = 8000; },
       &PropertiesFields::audio_format, "none"},
      {"no sound", [](MediaInfo&) {}, &PropertiesFields::audio_format, "none"},
      {"colour depth", [](MediaInfo&) {}, &PropertiesFields::colour_depth, "8 bpp"},
  };
  for (const Case& c : cases) {
    // A fresh clip for each case keeps one change from leaking into the next.
    MediaInfo info = SoundlessClip();
    c.change(info);
    EXPECT_EQ(FormatProperties(info).*c.field, c.shown) << c.what;
  }
}

// Checks two functions against one table, so that the displayed text and RealCreationDate cannot
// disagree about which dates exist.
TEST(PropertiesText, OnlyARealDateIsADate) {
  struct Case {
    std::uint16_t day, month, year;
    const char* shown;
  };
  // 2000 is a leap year because 400 divides it, 1900 is not because only 100 does. Day, month and
  // year are each refused at 0, and the year ends at 9999, the last that fits four digits.
  const Case cases[] = {
      {1, 3, 2026, "2026-03-01"},
      {29, 2, 2000, "2000-02-29"},
      {29, 2, 1900, ""},
      {31, 4, 2001, ""},
      {0, 3, 2026, ""},
      {1, 0, 2026, ""},
      {1, 3, 0, ""},
      {1, 13, 2026, ""},
      {31, 12, 9999, "9999-12-31"},
      {1, 1, 10000, ""},
      {99, 99, 9999, ""},
  };
  for (const Case& c : cases) {
    // The other fields can stay at their defaults because only the date is looked at.
    MediaInfo info;
    info.created_day = c.day;
    info.created_month = c.month;
    info.created_year = c.year;
    EXPECT_EQ(FormatProperties(info).created, c.shown) << c.day << "." << c.month << "." << c.year;
    // An empty expected text doubles as the expectation that RealCreationDate returns no value.
    EXPECT_EQ(RealCreationDate(info).has_value(), *c.shown != '\0');
  }
}

}  // namespace
}  // namespace velmora
