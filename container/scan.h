#pragma once

#include "container/media_info.h"
#include "container/media_input.h"

namespace velmora {

// The pre-scan: reads the start of the file up to its first video stream header and fills the
// numbers of `info` (file size, versions, frame count, duration, picture size, frame rate,
// audio) and the input's metadata table. False when there is no source or no file header
// chunk; the numbers are then 0. Leaves the source rewound.
bool ScanFile(MediaInput& input, MediaInfo& info);

}  // namespace velmora
