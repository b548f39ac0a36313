#pragma once

#include <QIcon>
#include <string_view>

namespace velmora {

// The program's artwork (scalable pictures, crisp at any size) by name: the command-bar
// pictures "open", "play", "pause", "stop", "options", "zoom" and "step", the application's
// "velmora", the maker's "logo" (the About box), and the info bar's "sound" and "silent". A
// null icon for any other name.
QIcon VelmoraIcon(std::string_view name);

}  // namespace velmora
