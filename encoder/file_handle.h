#pragma once

#include <cstdio>
#include <memory>

namespace velmora::encoder {

// Closes a stdio stream on destruction, except the standard ones it merely borrows.
struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr && file != stdin && file != stdout && file != stderr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace velmora::encoder
