/*
 * Parses the command line and, when it holds a valid screenshot request, builds the playback ports
 * on the stack, takes the screenshot and hands back its status. Everything else returns early,
 * before a port is constructed.
 */
#include "app/qt/screenshot_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/command_line.h"
#include "app/core/screenshot.h"
#include "platform/desktop/desktop_screen.h"
#include "platform/desktop/sdl_wave_out.h"
#include "platform/desktop/steady_clock.h"

namespace velmora {

std::optional<int> RunScreenshotCommand(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  const RunOptions& options = parsed.options;
  // This test also guards the dereference of `screenshot_frame` below. Help and version win over a
  // screenshot given beside them.
  if (!parsed.error.empty() || !options.screenshot_frame || options.help || options.version) {
    return std::nullopt;
  }
  // The desktop's ports; the sound device is never opened, since sound stays off.
  DesktopScreen screen;
  SdlWaveOut wave_out;
  SteadyClock clock;
  std::string message;
  const int status = TakeScreenshotAt(
      PlaybackPorts{screen, wave_out, clock},
      {options.file, *options.screenshot_frame, options.screenshot_out, options.screenshot_scale},
      message);
  // The message goes to stderr whatever the status is.
  if (!message.empty()) std::fprintf(stderr, "velmora: %s\n", message.c_str());
  return status;
}

}  // namespace velmora
