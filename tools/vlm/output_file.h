#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace velmora::vlm {

// One output file of a command, written through stdio.
class OutputFile {
 public:
  bool Open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    return file_ != nullptr;
  }
  bool Write(std::span<const std::uint8_t> bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
  }
  // Closes now and says whether everything reached the file.
  bool Close() { return file_ == nullptr || std::fclose(file_.release()) == 0; }
  bool is_open() const { return file_ != nullptr; }
  std::FILE* get() const { return file_.get(); }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace velmora::vlm
