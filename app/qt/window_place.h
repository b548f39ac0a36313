#pragma once

#include "platform/settings_store.h"

namespace velmora {

class CMainFrame;

inline constexpr char kWindowSection[] = "Window";

// The main window's place and size between runs, kept with the settings ("Left", "Top",
// "Width", "Height"; "Sized" when the size was the user's, so that it is kept rather than
// fitted to the next picture). A place that lies on no screen, or a size out of reason, is not
// restored.
void RestoreWindowPlace(CMainFrame& frame, SettingsStore& store);
void StoreWindowPlace(const CMainFrame& frame, SettingsStore& store);

}  // namespace velmora
