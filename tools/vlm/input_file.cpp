/*
 * Gives the commands one kind of source whether the input is a named file or standard input, which
 * is collected in memory until it ends. NeedsNewerReason reads the header of such a source again
 * to word a refusal.
 */
#include "tools/vlm/input_file.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "container/byte_reader.h"
#include "container/file_media_source.h"
#include "container/memory_media_source.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/messages.h"

namespace velmora::vlm {

std::unique_ptr<MediaSource> OpenInput(const std::string& path, std::string& error, int& status) {
  if (path != "-") {
    auto file = std::make_unique<FileMediaSource>();
    if (file->Open(path)) return file;
    error = std::string(kMessageCannotOpen);
    status = kExitCannotOpen;
    return nullptr;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> block{};
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block.data(), block.size());
    // A signal can interrupt read before any data arrives; that is no failure, so the read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::string(kMessageCannotOpen) + " (" + std::strerror(errno) + ")";
      status = kExitCannotOpen;
      return nullptr;
    }
    if (got == 0) break;
    // The source counts in 32 bits, as files of the format do.
    if (bytes.size() + static_cast<std::size_t>(got) > 0xFFFFFFFFu) {
      error = "standard input is longer than 4 GiB, more than a file of this format holds";
      status = kExitInvalidFile;
      return nullptr;
    }
    bytes.insert(bytes.end(), block.begin(), block.begin() + got);
  }
  return std::make_unique<MemoryMediaSource>(std::move(bytes));
}

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::string NeedsNewerReason(MediaSource& source) {
  source.Rewind();
  std::array<std::uint8_t, kShortChunkHeaderSize + kFileHeaderSize> bytes{};
  const std::uint32_t got = source.Read(bytes);
  source.Rewind();
  // A read shorter than the chunk header gives an empty body; plain subtraction would wrap round
  // to a huge unsigned length.
  const std::uint32_t body = got > kShortChunkHeaderSize ? got - kShortChunkHeaderSize : 0;
  const FileHeader header =
      ParseFileHeader(std::span<const std::uint8_t>(bytes).subspan(kShortChunkHeaderSize, body));
  return "needs format version " + std::to_string(header.required_version) +
         "; this vlm reads versions 1-" + std::to_string(kNewestFormatVersion);
}

}  // namespace velmora::vlm
