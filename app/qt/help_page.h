#pragma once

#include <QString>

namespace velmora {

// Anchors of the player's help page.
inline constexpr char kHelpContents[] = "Main_Contents";
inline constexpr char kHelpOptions[] = "options";

// The help page "OndrelCE.htm": installed beside the program (share/velmora/help), in the
// system's data folders, or in the build tree. Empty when there is none.
QString HelpPagePath();

// Opens the help page at `anchor` with the desktop's own handler for it. When there is no
// page, or nothing opens it, nothing happens.
void OpenHelpPage(const char* anchor);

}  // namespace velmora
