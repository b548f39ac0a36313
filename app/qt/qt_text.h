#pragma once

#include <QString>
#include <string_view>

namespace velmora {

// A UTF-8 text of the core or the string table for Qt.
inline QString QtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace velmora
