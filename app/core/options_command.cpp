/*
 * Keeps DirectScreen off until the first Accept or Cancel; closed_ makes later calls do nothing.
 */
#include "app/core/options_command.h"

namespace velmora {

OptionsCommand::OptionsCommand(PlayerSettings& settings, SettingsStore& store)
    : settings_(settings), store_(store), initial_(settings) {
  // initial_ has already been copied here, so it keeps the old value for Cancel.
  settings_.direct_screen = false;
}

OptionsCommand::~OptionsCommand() {
  Cancel();
}

void OptionsCommand::Accept(const PlayerSettings& chosen) {
  if (closed_) return;
  closed_ = true;
  settings_ = chosen;
  settings_.Store(store_);
}

void OptionsCommand::Cancel() {
  if (closed_) return;
  closed_ = true;
  settings_.direct_screen = initial_.direct_screen;
}

}  // namespace velmora
