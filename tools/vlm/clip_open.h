#pragma once

#include <ostream>
#include <string>

#include "engine/media_decoder.h"

namespace velmora::vlm {

// Opens FILE ("-" for standard input) into `decoder` through the player's open sequence, so the
// first frame is primed as the still picture the player shows. kExitOk, or the exit status
// once the reason has gone to `err`. A file of a newer format version is decoded as the newest
// known one, with a warning unless `quiet`.
int OpenClip(MediaDecoder& decoder, const std::string& path, bool quiet, std::ostream& err);

}  // namespace velmora::vlm
