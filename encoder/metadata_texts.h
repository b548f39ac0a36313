#pragma once

#include <ctime>

#include "container/writer/payload_builders.h"
#include "encoder/encode_options.h"
#include "encoder/status.h"

namespace velmora::encoder {

// The texts of the sub-kind-255 metadata chunk from the options: title, author, creation
// date (DDMMYYYY, today when not given), copyright and rating, as Windows-1252 of at most
// 255 bytes each. `today` is used for the default date.
Status BuildMetadataTexts(const EncodeOptions& options, const std::tm& today, MetadataTexts& texts);

// True for eight digits DDMMYYYY naming a day that exists.
bool IsValidDate(const std::string& date);

}  // namespace velmora::encoder
