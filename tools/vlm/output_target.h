#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace velmora::vlm {

// A file as the system knows it: two paths are the same file when device and inode match.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// None when the path does not exist (or cannot be looked at).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// One output file of a command. "-" is standard output. A regular file, new or old, is written
// as a temporary file in its folder that Commit renames over it only when it is complete, so a
// failed run never leaves a half-written file under the final name nor destroys an older one.
// Anything else that already exists (/dev/null, a FIFO) is written in place.
class OutputTarget {
 public:
  OutputTarget() = default;
  ~OutputTarget() { Abandon(); }
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // False with the reason in `error` ("cannot write x.wav: Permission denied").
  bool Open(const std::string& path, std::string& error);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Where the bytes go until Commit: the temporary file, or the path itself.
  const std::string& write_path() const { return write_path_; }
  bool is_stdout() const { return path_ == "-"; }
  int fd() const { return fd_; }
  // Whether bytes may be written out of order (a regular file, not a pipe or a terminal).
  bool seekable() const { return seekable_; }
  // A stdio stream over the file, made at the first call.
  std::FILE* stream();

  // Flushes and closes, then renames the temporary file into place; false with the reason.
  bool Commit(std::string& error);
  // Removes the temporary file; the final path stays as it was.
  void Abandon();

 private:
  bool Close();

  std::string path_;
  std::string write_path_;
  bool temporary_ = false;
  int fd_ = -1;
  bool seekable_ = false;
  std::FILE* stream_ = nullptr;
};

// The system's reason for the last failure, as strerror words it.
std::string SystemReason();

}  // namespace velmora::vlm
