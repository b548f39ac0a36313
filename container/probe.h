#pragma once

#include <cstdint>

#include "container/file_header.h"
#include "container/media_source.h"

namespace velmora {

// The largest first chunk a playable file may have; the probe reads it into a fixed buffer.
inline constexpr std::uint32_t kProbeBufferSize = 2048;

// Checks the first chunk of a file, which must be a short-form file header of at most 2048
// bytes. Any read or layout failure is HeaderInvalid. Allocates nothing, and leaves the source
// after the first chunk: callers rewind before reading again.
HeaderCheck ProbeFile(MediaSource& source);

}  // namespace velmora
