#include "app/qt/help_page.h"

namespace velmora {

// The help page is installed with its own change; until then there is none to open.
QString HelpPagePath() {
  return {};
}

void OpenHelpPage(const char* /*anchor*/) {}

}  // namespace velmora
