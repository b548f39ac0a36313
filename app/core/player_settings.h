#pragma once

#include <cstdint>

#include "engine/playback_loop.h"
#include "platform/settings_store.h"

namespace velmora {

inline constexpr char kSettingsSection[] = "Options";

// The user's playback options as the document holds them while the program runs: the loop's
// options plus the display and open options. Booleans are on only when stored as exactly 1.
struct PlayerSettings : PlaybackOptions {
  bool zoom = false;
  bool autoplay = true;
  bool direct_screen = true;
  // Desktop only: pause when another window takes the focus, as the handheld always did.
  bool pause_on_deactivate = true;

  // Reads the options, each with its default when missing or not a number.
  void Load(SettingsStore& store);
  // Writes them back, booleans as 0 or 1; a failed write is ignored.
  void Store(SettingsStore& store) const;
};

// The format prompt's switch: 3 or more means the prompt is not shown.
inline constexpr std::int32_t kUpgradePromptSilenced = 3;
std::int32_t ReadDontShowUpgradeMsg(SettingsStore& store);
void WriteDontShowUpgradeMsg(SettingsStore& store, std::int32_t value);

}  // namespace velmora
