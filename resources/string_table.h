#pragma once

#include <string>
#include <string_view>

// The player's texts, in one place for the player and the vlm tool.
namespace velmora::strings {

// The project's home page, named in the texts that send a user to a newer player.
inline constexpr std::string_view kHomePage = "www.velmora.example";

inline constexpr std::string_view kInsufficientMemory = "Insufficient memory.";  // 1001
inline constexpr std::string_view kCannotOpenFile = "Can't open file.";          // 1002
inline constexpr std::string_view kInvalidFile = "Invalid file.";                // 1003
inline constexpr std::string_view kObsoleteFormat =                              // 1004
    "Cannot play back this file. The format is no longer supported by Velmora Media Player.";
inline constexpr std::string_view kNeedsNewerStart =  // 1009, around the home page
    "To play this file, download and install the latest Velmora Media Player from ";
inline constexpr std::string_view kNeedsNewerEnd = " and experience the latest in rich multimedia.";
inline constexpr std::string_view kNewerFormatStart =  // 1010, the format prompt
    "The file is in a format that may be better experienced by downloading and installing the "
    "latest Velmora Media Player from ";
inline constexpr std::string_view kNewerFormatEnd = ".\nDo you wish to open this file.";

inline constexpr std::string_view kProductName = "Velmora Media Player";  // 1008
inline constexpr std::string_view kVersion = "Version 2.0 (Build 22)";    // 1017
inline constexpr std::string_view kDontShowAgain = "Don't show this message again.";
inline constexpr std::string_view kFramesTitle = "Velmora";

inline std::string NeedsNewerPlayerText() {
  return std::string(kNeedsNewerStart) + std::string(kHomePage) + std::string(kNeedsNewerEnd);
}
inline std::string NewerFormatPromptText() {
  return std::string(kNewerFormatStart) + std::string(kHomePage) + std::string(kNewerFormatEnd);
}

// The text of a message number of the string table, empty for an unknown number.
inline std::string MessageText(int id) {
  switch (id) {
    case 1001:
      return std::string(kInsufficientMemory);
    case 1002:
      return std::string(kCannotOpenFile);
    case 1003:
      return std::string(kInvalidFile);
    case 1004:
      return std::string(kObsoleteFormat);
    case 1009:
      return NeedsNewerPlayerText();
    case 1010:
      return NewerFormatPromptText();
    default:
      return {};
  }
}

}  // namespace velmora::strings
