#pragma once

#include "app/core/player_settings.h"
#include "platform/settings_store.h"

namespace velmora {

// The Options command around its dialog, which edits a copy of the settings. While the dialog
// is open DirectScreen is off, so that a frame drawn meanwhile takes the bitmap road. OK copies
// every choice into the document's settings and stores them; any other close gives
// DirectScreen its value back and stores nothing.
class OptionsCommand {
 public:
  OptionsCommand(PlayerSettings& settings, SettingsStore& store);
  // Closed without OK or Cancel (the window went): as Cancel.
  ~OptionsCommand();
  OptionsCommand(const OptionsCommand&) = delete;
  OptionsCommand& operator=(const OptionsCommand&) = delete;

  // What the dialog starts from: the settings as they were when it opened.
  const PlayerSettings& initial() const { return initial_; }
  // OK: the dialog's choices become the settings and are stored. Once only.
  void Accept(const PlayerSettings& chosen);
  // Any other close: DirectScreen as it was, nothing stored. Once only.
  void Cancel();

 private:
  PlayerSettings& settings_;
  SettingsStore& store_;
  PlayerSettings initial_;
  bool closed_ = false;
};

}  // namespace velmora
