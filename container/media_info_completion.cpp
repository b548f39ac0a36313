#include "container/media_info_completion.h"

#include "container/cp1252.h"
#include "container/records.h"

namespace velmora {
namespace {

// Reads a decimal number as atoi does: leading white space, an optional sign, then digits up
// to the first character that is not one. The result is stored in 16 bits, as the date is.
std::uint16_t ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return static_cast<std::uint16_t>(negative ? -value : value);
}

}  // namespace

std::string_view FileNameOfPath(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) cut = path.find_last_of(':');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

CreationDate ParseCreationDate(std::string_view text) {
  CreationDate date;
  if (text.size() < kCreationDateLength) return date;
  date.day = ReadDecimal(text.substr(0, 2));
  date.month = ReadDecimal(text.substr(2, 2));
  date.year = ReadDecimal(text.substr(4, 4));
  return date;
}

void CompleteMediaInfo(MediaInfo& info, std::string_view path, const MetadataTable& table) {
  info.file_name = std::string(FileNameOfPath(path));
  info.title = Cp1252ToUtf8(table.Text(kSlotTitle));
  info.author = Cp1252ToUtf8(table.Text(kSlotAuthor));
  info.copyright = Cp1252ToUtf8(table.Text(kSlotCopyright));
  info.rating = Cp1252ToUtf8(table.Text(kSlotRating));
  const CreationDate date = ParseCreationDate(table.Text(kSlotCreationDate));
  info.created_day = date.day;
  info.created_month = date.month;
  info.created_year = date.year;
}

}  // namespace velmora
