#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/vlm/text_output.h"

namespace velmora::vlm {

// One JSON object, built key by key in the order given; numbers are written the shortest way
// that reads back the same (4.84, 10, 0.4), texts made safe by JsonString.
class JsonObject {
 public:
  JsonObject& String(std::string_view key, std::string_view value) {
    return Raw(key, JsonString(value));
  }
  JsonObject& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
  JsonObject& Null(std::string_view key) { return Raw(key, "null"); }
  template <typename Value>
  JsonObject& Number(std::string_view key, Value value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return Raw(key, std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
  }
  // A value that is JSON already (an object, an array).
  JsonObject& Raw(std::string_view key, std::string_view json) {
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonString(key);
    text_ += ':';
    text_ += json;
    return *this;
  }
  std::string Text() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

}  // namespace velmora::vlm
