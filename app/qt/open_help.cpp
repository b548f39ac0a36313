#include "app/qt/open_help.h"

namespace velmora {

void OpenHelp(const QString& /*anchor*/) {
  // The help page is installed with its own change; until then there is nothing to open.
}

}  // namespace velmora
