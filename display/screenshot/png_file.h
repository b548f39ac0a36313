#pragma once

#include <string>

#include "display/screenshot/indexed_picture.h"

namespace velmora {

// Writes `picture` as an 8-bit palette PNG with all 256 colours: beside `path` first, renamed
// into place once whole, so a failure never leaves a part-written file under the name. False
// on any failure, with the system's reason in `error` where there is one.
bool WriteIndexedPng(const std::string& path, const IndexedPicture& picture, std::string& error);

}  // namespace velmora
