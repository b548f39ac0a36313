#pragma once

namespace velmora {

// Command numbers of the menu, the command bar and the keys.
inline constexpr int kCommandNew = 57600;
inline constexpr int kCommandOpen = 57601;
inline constexpr int kCommandSave = 57603;
inline constexpr int kCommandPlay = 57347;
inline constexpr int kCommandNextFrame = 57348;
inline constexpr int kCommandStop = 57349;
inline constexpr int kCommandZoom = 32772;
inline constexpr int kCommandProperties = 32775;
inline constexpr int kCommandOptions = 40001;
inline constexpr int kCommandAbout = 57664;
inline constexpr int kCommandExit = 57665;
inline constexpr int kCommandRecentFile = 57616;
inline constexpr int kCommandHelp = 57670;

}  // namespace velmora
