#pragma once

#include <memory>
#include <string>

#include "container/file_header.h"
#include "container/media_source.h"

namespace velmora::vlm {

// The input of info, chunks and decode: a file, or "-" for standard input, which is read to
// its end first (the open sequence reads the file more than once, so a pipe is held in memory).
// Null when it cannot be had; `error` then says why and `status` is 66 (cannot open) or 71.
std::unique_ptr<MediaSource> OpenInput(const std::string& path, std::string& error, int& status);

// The input as messages name it: "standard input" for "-".
std::string InputName(const std::string& path);

// What a refused header means, in this tool's words: "needs format version 9; this vlm reads
// versions 1-3". Reads the first chunk of the source and rewinds it.
std::string NeedsNewerReason(MediaSource& source);

}  // namespace velmora::vlm
