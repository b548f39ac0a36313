/*
 * Turns the text options and a creation date into metadata slots, converting UTF-8 to CP1252. The
 * encoder calls it twice: before coding with a zeroed day, to catch bad options early, and at
 * assembly with the real day. Only a date from the options is validated.
 */
#include "encoder/metadata_texts.h"

#include <cstdio>

#include "container/cp1252.h"

namespace velmora::encoder {
namespace {

constexpr std::size_t kMaxText = 255;

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

bool IsValidDate(const std::string& date) {
  if (date.size() != kCreationDateLength) return false;
  // Past this loop all characters are digits, so std::stoi cannot throw.
  for (char c : date) {
    if (c < '0' || c > '9') return false;
  }
  const int day = std::stoi(date.substr(0, 2));
  const int month = std::stoi(date.substr(2, 2));
  const int year = std::stoi(date.substr(4, 4));
  // February allows 29 here; the last return rejects it outside leap years: 29021900 fails,
  // 29022000 passes.
  constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  return !(month == 2 && day == 29 && !IsLeapYear(year));
}

Status BuildMetadataTexts(const EncodeOptions& options, const std::tm& today,
                          MetadataTexts& texts) {
  texts = MetadataTexts();
  struct Field {
    const std::optional<std::string>& value;
    int slot;
    const char* option;
  };
  const Field fields[] = {{options.title, kSlotTitle, "--title"},
                          {options.author, kSlotAuthor, "--author"},
                          {options.copyright, kSlotCopyright, "--copyright"},
                          {options.rating, kSlotRating, "--rating"}};
  for (const Field& field : fields) {
    if (!field.value) continue;
    std::string text = Utf8ToCp1252(*field.value);
    // Measured after conversion, since é takes two bytes in UTF-8 but one in CP1252.
    if (text.size() > kMaxText) {
      return Status::Error(std::string(field.option) + " is longer than 255 characters");
    }
    texts.slots[static_cast<std::size_t>(field.slot)] = std::move(text);
  }
  std::string date;
  if (options.date) {
    date = *options.date;
    if (!IsValidDate(date)) return Status::Error("--date wants a day as DDMMYYYY, e.g. 05112000");
  } else {
    char buffer[16];
    // tm_mon counts from 0 and tm_year from 1900: 5, 10 and 100 give 05112000.
    std::snprintf(buffer, sizeof buffer, "%02d%02d%04d", today.tm_mday % 100,
                  (today.tm_mon + 1) % 100, (today.tm_year + 1900) % 10000);
    date = buffer;
  }
  texts.slots[kSlotCreationDate] = date;
  return Status::Ok();
}

}  // namespace velmora::encoder
