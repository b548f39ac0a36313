#pragma once

#include <string>
#include <utility>

namespace velmora::encoder {

// Outcome of an encoder step: success, or a failure with a message meant for the user
// ("input.y4m: frame 12 is truncated"). The encoder never throws.
class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace velmora::encoder
