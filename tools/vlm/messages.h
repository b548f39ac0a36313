/*
 * Holds the fixed texts shown to the user, some whole and some in pieces to be joined around a web
 * address.
 */
#pragma once

#include <string_view>

#include "container/file_header.h"

namespace velmora::vlm {

// The player's own message texts, as its message boxes show them.
inline constexpr std::string_view kMessageOutOfMemory = "Insufficient memory.";
inline constexpr std::string_view kMessageCannotOpen = "Can't open file.";
inline constexpr std::string_view kMessageInvalidFile = "Invalid file.";
inline constexpr std::string_view kMessageObsolete =
    "Cannot play back this file. The format is no longer supported by Velmora Media Player.";
inline constexpr std::string_view kMakerWebAddress = "www.velmora.example";
// Ends in a space, and the closing piece begins with one, so the address goes in between as it is.
inline constexpr std::string_view kMessageNeedsNewerStart =
    "To play this file, download and install the latest Velmora Media Player from ";
inline constexpr std::string_view kMessageNeedsNewerEnd =
    " and experience the latest in rich multimedia.";
// Ends in a space too, ready for the address to follow.
inline constexpr std::string_view kMessageNewerFormatStart =
    "The file is in a format that may be better experienced by downloading and installing the "
    "latest Velmora Media Player from ";

}  // namespace velmora::vlm
