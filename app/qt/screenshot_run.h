#pragma once

#include <optional>

namespace velmora {

// velmora --screenshot-at N OUT.png FILE runs before any window or display is needed: the
// exit status when the command line asks for a screenshot, none otherwise (also when it is
// wrong: the application then says what is wrong as for any other option).
std::optional<int> RunScreenshotCommand(int argc, char** argv);

}  // namespace velmora
