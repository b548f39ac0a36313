/*
 * Moves the playback options between PlayerSettings and the settings store. Load and Store must
 * use the same value names: one changed on a single side would make its option fall back to the
 * default at the next load. The format prompt's number has its own functions, so storing the
 * options leaves it alone.
 */
#include "app/core/player_settings.h"

namespace velmora {
namespace {

std::int32_t ReadOr(SettingsStore& store, const char* name, std::int32_t fallback) {
  return store.ReadInt(kSettingsSection, name).value_or(fallback);
}

// The fallback goes through the same test as a stored number: a missing Autoplay gives 1 and is
// on, while a stored 2 is off although its fallback is true.
bool ReadFlag(SettingsStore& store, const char* name, bool fallback) {
  return ReadOr(store, name, fallback ? 1 : 0) == 1;
}

}  // namespace

void PlayerSettings::Load(SettingsStore& store) {
  set_rate = ReadOr(store, "SetRate", 1);
  audio_mute = ReadFlag(store, "AudioMute", false);
  zoom = ReadFlag(store, "Zoom", false);
  loop = ReadFlag(store, "Loop", false);
  autoplay = ReadFlag(store, "Autoplay", true);
  direct_screen = ReadFlag(store, "DirectScreen", true);
  show_info = ReadFlag(store, "ShowInfo", false);
  pause_on_deactivate = ReadFlag(store, "PauseOnDeactivate", true);
}

void PlayerSettings::Store(SettingsStore& store) const {
  store.WriteInt(kSettingsSection, "SetRate", set_rate);
  store.WriteInt(kSettingsSection, "AudioMute", audio_mute ? 1 : 0);
  store.WriteInt(kSettingsSection, "Zoom", zoom ? 1 : 0);
  store.WriteInt(kSettingsSection, "Loop", loop ? 1 : 0);
  store.WriteInt(kSettingsSection, "Autoplay", autoplay ? 1 : 0);
  store.WriteInt(kSettingsSection, "DirectScreen", direct_screen ? 1 : 0);
  store.WriteInt(kSettingsSection, "ShowInfo", show_info ? 1 : 0);
  store.WriteInt(kSettingsSection, "PauseOnDeactivate", pause_on_deactivate ? 1 : 0);
}

std::int32_t ReadDontShowUpgradeMsg(SettingsStore& store) {
  return ReadOr(store, "DontShowUpgradeMsg", 0);
}

void WriteDontShowUpgradeMsg(SettingsStore& store, std::int32_t value) {
  store.WriteInt(kSettingsSection, "DontShowUpgradeMsg", value);
}

}  // namespace velmora
