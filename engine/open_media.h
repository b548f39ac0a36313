#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "container/media_source.h"
#include "engine/media_decoder.h"

namespace velmora {

// How an open ended. Each refusal has its message (MessageIdOfOpen); a declined prompt has
// none.
enum class OpenOutcome {
  kOpened,
  kCannotOpen,        // the path cannot be opened for reading
  kInvalidFile,       // not a file of this format, or its header is damaged
  kNeedsNewerPlayer,  // the file requires a newer reader
  kObsoleteFormat,    // format version 0
  kDeclined,          // a newer format version, and the user chose not to open it
  kOutOfMemory,       // the file's objects or the chunk buffer could not be allocated
};

// Message numbers of the player's string table, 0 for none.
inline constexpr int kMessageInsufficientMemory = 1001;
inline constexpr int kMessageCannotOpenFile = 1002;
inline constexpr int kMessageInvalidFile = 1003;
inline constexpr int kMessageObsoleteFormat = 1004;
inline constexpr int kMessageNeedsNewerPlayer = 1009;
int MessageIdOfOpen(OpenOutcome outcome);

// Asked when a file's format version is newer than this player's (it is then decoded as the
// newest known version); true opens it. The argument is the file name shown in the prompt.
using ConfirmNewerFormat = std::function<bool(std::string_view file_name)>;

// The open sequence of a file: open the path, probe its header (asking about a newer format),
// then hand the decoder the new source with a fresh palette and audio output, pre-scan the
// file into its MediaInfo, decode the first frame as a still picture and mark it open. Until
// the decoder takes the new objects every failure leaves the previous file open and playable;
// a failure after that (out of memory) leaves no file open.
OpenOutcome OpenMediaFile(MediaDecoder& decoder, std::string_view path,
                          const ConfirmNewerFormat& confirm_newer);

// The same from a source already opened (tests, tools, fuzzing); `path` names the file for
// its MediaInfo.
OpenOutcome OpenMediaSource(MediaDecoder& decoder, std::unique_ptr<MediaSource> source,
                            std::string_view path, const ConfirmNewerFormat& confirm_newer);

}  // namespace velmora
