#pragma once

#include <QString>

namespace velmora {

// Anchors of the player's help page.
inline constexpr char kHelpContents[] = "Main_Contents";
inline constexpr char kHelpOptions[] = "options";

// The help page "OndrelCE.htm": where `cmake --install` put it beside the program
// (share/velmora/help), in the system's data folders, or in the source tree the program was
// built from. Empty when there is none.
QString HelpPagePath();

// Opens the help page at `anchor` with the desktop's own handler for it. When there is no
// page, or nothing opens it, nothing happens.
void OpenHelpPage(const char* anchor);

}  // namespace velmora
