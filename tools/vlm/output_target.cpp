/*
 * Writes a command's output so that a regular file appears under its final name only when
 * complete. Open picks standard output, writing in place or a temporary file; the caller writes
 * through the descriptor or the stream, and Commit closes and renames. Without a Commit, the
 * destructor's Abandon closes and deletes the temporary file. fd_, stream_ and temporary_ record
 * what is still to be released.
 */
#include "tools/vlm/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::vlm {
namespace {

// The folder of a path and the name in it, as mkstemp wants them.
std::string TemporaryPattern(const std::string& path) {
  // For "out/a.wav" this gives "out/.a.wav.vlm-XXXXXX", whose X's mkstemp replaces. It has to be
  // the same folder because rename cannot cross file systems.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".vlm-XXXXXX";
}

}  // namespace

std::string SystemReason() {
  return std::strerror(errno);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  // Here "-" means standard input, unlike in Open.
  if (path == "-" ? fstat(STDIN_FILENO, &status) != 0 : stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

bool OutputTarget::Open(const std::string& path, std::string& error) {
  path_ = path;
  struct stat status {};
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    write_path_ = path;
  } else if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) {
      error = "cannot write " + path + ": it is a folder";
      return false;
    }
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    write_path_ = path;
  } else {
    const bool replaces = stat(path.c_str(), &status) == 0;
    std::string pattern = TemporaryPattern(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ >= 0) {
      write_path_ = name.data();
      temporary_ = true;
      // The file gets the mode of the one it replaces, or that of a new file.
      mode_t mode = status.st_mode & 07777;
      if (!replaces) {
        // The umask can be read only by setting it, so it is put back at once. With 022 a new file
        // gets 0666 & ~022 = 0644; mkstemp alone would leave it at 0600.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
      }
      fchmod(fd_, mode);
    }
  }
  if (fd_ < 0) {
    error = "cannot write " + path + ": " + SystemReason();
    return false;
  }
  struct stat opened {};
  seekable_ = fstat(fd_, &opened) == 0 && S_ISREG(opened.st_mode);
  return true;
}

std::FILE* OutputTarget::stream() {
  if (stream_ == nullptr && fd_ >= 0) {
    // Standard output keeps its descriptor; the stream gets its own.
    const int fd = is_stdout() ? dup(fd_) : fd_;
    stream_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (stream_ == nullptr && is_stdout() && fd >= 0) close(fd);
  }
  return stream_;
}

bool OutputTarget::Close() {
  bool ok = true;
  if (stream_ != nullptr) {
    // Closing flushes the buffer, so a full disk may show only here.
    ok = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!is_stdout()) fd_ = -1;  // closed with the stream
  }
  if (fd_ >= 0 && !is_stdout()) ok = close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}

bool OutputTarget::Commit(std::string& error) {
  if (!Close()) {
    // The reason is read before Abandon, whose own calls may change errno.
    error = "cannot write " + path_ + ": " + SystemReason();
    Abandon();
    return false;
  }
  if (temporary_ && std::rename(write_path_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + SystemReason();
    Abandon();
    return false;
  }
  // The temporary name is gone after the rename, so a later Abandon must not unlink it.
  temporary_ = false;
  return true;
}

void OutputTarget::Abandon() {
  Close();
  if (temporary_) unlink(write_path_.c_str());
  temporary_ = false;
}

}  // namespace velmora::vlm
