/*
 * Turns the raw numbers and texts of a MediaInfo into display strings. FormatProperties fills the
 * result field by field, leaving fields such as the duration empty when their number is 0, and
 * takes the date from FormatCreationDate, which relies on RealCreationDate to reject impossible
 * dates. Nothing is kept between calls.
 */
#include "container/properties_text.h"

#include <cstdio>

namespace velmora {
namespace {

// Output beyond 63 characters is cut by the buffer, while free texts such as the title bypass it;
// an encoding error gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, args...);
  return length > 0 ? std::string(text) : std::string();
}

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; February 1900 gives 28 and February 2000
// gives 29.
unsigned DaysInMonth(unsigned month, unsigned year) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CreationDate> RealCreationDate(const MediaInfo& info) {
  const CreationDate date{info.created_day, info.created_month, info.created_year};
  // The sheet shows a date only when all three parts are set and the date formatter accepts
  // them; here that means a real calendar date with a four-digit year.
  if (date.day == 0 || date.month == 0 || date.year == 0) return std::nullopt;
  // The month test comes first so that DaysInMonth is not called with a month above 12.
  if (date.month > 12 || date.year > 9999 || date.day > DaysInMonth(date.month, date.year)) {
    return std::nullopt;
  }
  return date;
}

std::string FormatCreationDate(const MediaInfo& info) {
  const std::optional<CreationDate> date = RealCreationDate(info);
  if (!date) return {};
  return Format("%04u-%02u-%02u", unsigned{date->year}, unsigned{date->month}, unsigned{date->day});
}

PropertiesFields FormatProperties(const MediaInfo& info) {
  PropertiesFields fields;
  fields.file_name = info.file_name;
  fields.file_type = Format("VLM v%d", static_cast<int>(info.format_version));
  fields.file_size = Format("%u kBytes", info.file_size / 1024u);
  if (info.duration != 0) {
    // Minutes are not split into hours: 65 becomes 01:05 and 3600 becomes 60:00.
    fields.media_length = Format("%.2d:%.2d", info.duration / 60, info.duration % 60);
  }
  if (info.width > 0 && info.height > 0) {
    fields.picture_size = Format("%ux%u", info.width, info.height);
  }
  if (info.frame_count != 0) fields.total_frames = Format("%u", info.frame_count);
  if (info.frame_rate > 0.0f) {
    fields.frame_rate = Format("%0.1f frames/sec", static_cast<double>(info.frame_rate));
  }
  fields.colour_depth = Format("%d bpp", info.colour_depth);
  // Integer division drops the fraction, so 11025 Hz shows as 11 kHz.
  fields.audio_format = info.sample_rate != 0 && info.audio_channels > 0
                            ? Format("%d kHz, %s", info.sample_rate / 1000, "mono")
                            : std::string("none");
  fields.title = info.title;
  fields.author = info.author;
  fields.created = FormatCreationDate(info);
  fields.copyright = info.copyright;
  fields.rating = info.rating;
  return fields;
}

}  // namespace velmora
