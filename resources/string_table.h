/*
 * Holds the texts a user sees as compile-time string views and builds the messages that need
 * joining. Two messages are kept as halves that go around the home page address, so the address is
 * written in one place and put in when the text is asked for. A message number goes through one
 * switch, which returns either a copy of a fixed text or the result of a joining function. The
 * caller gets a string of its own, and there is no shared state and no order of calls to keep.
 */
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
// The product name is spelled out inside this text and the ones below instead of being joined from
// kProductName, so a change of name has to touch each of them.
inline constexpr std::string_view kObsoleteFormat =                              // 1004
    "Cannot play back this file. The format is no longer supported by Velmora Media Player.";
// The trailing space here and the leading space of kNeedsNewerEnd set the address apart from the
// words around it, because the joining adds nothing of its own.
inline constexpr std::string_view kNeedsNewerStart =  // 1009, around the home page
    "To play this file, download and install the latest Velmora Media Player from ";
inline constexpr std::string_view kNeedsNewerEnd = " and experience the latest in rich multimedia.";
inline constexpr std::string_view kNewerFormatStart =  // 1010, the format prompt
    "The file is in a format that may be better experienced by downloading and installing the "
    "latest Velmora Media Player from ";
// Begins with the full stop that directly follows the address; the line break then puts the
// question on its own line.
inline constexpr std::string_view kNewerFormatEnd = ".\nDo you wish to open this file.";

inline constexpr std::string_view kProductName = "Velmora Media Player";  // 1008
inline constexpr std::string_view kVersion = "Version 2.0 (Build 22)";    // 1017
inline constexpr std::string_view kDontShowAgain = "Don't show this message again.";
inline constexpr std::string_view kFramesTitle = "Velmora";

// The Properties sheet (its caption is string 1006) and the labels of its pages.
inline constexpr std::string_view kPropertiesCaption = "Properties";
inline constexpr std::string_view kGeneralPage = "General";
inline constexpr std::string_view kDetailsPage = "Details";
inline constexpr std::string_view kStatisticsPage = "Statistics";
inline constexpr std::string_view kFilenameLabel = "Filename:";
inline constexpr std::string_view kTitleLabel = "Title:";
inline constexpr std::string_view kAuthorLabel = "Author:";
inline constexpr std::string_view kCreatedLabel = "Created:";
inline constexpr std::string_view kCopyrightLabel = "Copyright:";
inline constexpr std::string_view kRatingLabel = "Rating:";
inline constexpr std::string_view kFileTypeLabel = "File type: ";
inline constexpr std::string_view kFileSizeLabel = "File size:";
inline constexpr std::string_view kMediaLengthLabel = "Media length:";
inline constexpr std::string_view kPictureSizeLabel = "Picture size:";
inline constexpr std::string_view kTotalFramesLabel = "Total frames:";
inline constexpr std::string_view kFrameRateLabel = "Frame rate:";
inline constexpr std::string_view kAudioFormatLabel = "Audio format:";
inline constexpr std::string_view kColorDepthLabel = "Color depth:";
inline constexpr std::string_view kTotalTimeLabel = "Total time:";
inline constexpr std::string_view kAverageFrameRateLabel = "Avg. frame rate:";

// The Options dialog (dialog 131). The speeds are in the order of their index (SetRate).
inline constexpr std::string_view kOptionsCaption = "Options";
inline constexpr std::string_view kPlaybackSpeedLabel = "Playback speed:";
// The position is the stored speed value: 0 is "x 0.5" and 3 is "Max". Reordering the entries
// would change what an already stored number means.
inline constexpr std::string_view kSpeedLabels[] = {"x 0.5", "x 1", "x 2", "Max"};
inline constexpr std::string_view kAudioMuteBox = "Audio Mute";
inline constexpr std::string_view kZoomBox = "2 x Zoom ";
inline constexpr std::string_view kDirectScreenBox = "Directscreen access";
inline constexpr std::string_view kShowStatusbarBox = "Show statusbar";
inline constexpr std::string_view kAutoplayBox = "Autoplay on open";
inline constexpr std::string_view kContinuousPlayBox = "Continuous play";
inline constexpr std::string_view kShowStatsBox = "Show Stats";               // hidden
inline constexpr std::string_view kVerticalInfoBarBox = "Vertical Info Bar";  // hidden
// The desktop's own option.
inline constexpr std::string_view kPauseOnDeactivateBox = "Pause when the window loses the focus";

// Each part is turned into a std::string first because string views cannot be joined with +.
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
    // Numbers that have a constant above but no case here, such as 1006, 1008 and 1017, also give
    // an empty string.
    default:
      return {};
  }
}

}  // namespace velmora::strings
