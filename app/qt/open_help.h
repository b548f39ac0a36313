#pragma once

#include <QString>

namespace velmora {

// Opens the player's help page at `anchor` ("Main_Contents", "options") with the desktop's own
// viewer; when nothing can open it, nothing happens.
void OpenHelp(const QString& anchor);

}  // namespace velmora
