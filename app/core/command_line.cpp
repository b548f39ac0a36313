#include "app/core/command_line.h"

#include "engine/playback_speed.h"

namespace velmora {

std::string CleanPathArgument(std::string_view path) {
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  const std::size_t quote = path.rfind('"');
  if (quote != std::string_view::npos) path = path.substr(0, quote);
  return std::string(path);
}

std::optional<std::int32_t> SpeedOfName(std::string_view name) {
  if (name == "x0.5") return kRateHalf;
  if (name == "x1") return kRateNormal;
  if (name == "x2") return kRateDouble;
  if (name == "max") return kRateMax;
  return std::nullopt;
}

std::string CommandLineHelp() {
  return "Usage: velmora [options] [FILE]\n"
         "Plays a .vlm clip.\n"
         "\n"
         "Options:\n"
         "  --quit-at-end          play once from the first frame and quit when playback stops\n"
         "  --speed x0.5|x1|x2|max play at this speed (this run only; sound plays at x1)\n"
         "  --report               on exit, print one JSON line: shown frames, last playing\n"
         "                         time, average frame rate, B frames dropped\n"
         "  --framecrc             print 'frame N WxH crc32=xxxxxxxx' for every frame the\n"
         "                         playback loop presents (RGB24 at zoom 1, no info bar)\n"
         "  --device NAME          run on an emulated handheld screen (this run only);\n"
         "                         --device list shows the models\n"
         "  -h, --help             show this help\n"
         "  --version              show the version\n"
         "\n"
         "Keys: Space play or pause, . next frame, S stop, Z zoom, Ctrl+O open, F1 help.\n";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  RunOptions& options = parsed.options;
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (only_files || argument.empty() || argument[0] != '-' || argument == "-") {
      if (!options.file.empty()) {
        parsed.error = "only one file can be played at a time";
        return parsed;
      }
      options.file = CleanPathArgument(argument);
      continue;
    }
    if (argument == "--") {
      only_files = true;
    } else if (argument == "--quit-at-end") {
      options.quit_at_end = true;
    } else if (argument == "--report") {
      options.report = true;
    } else if (argument == "--framecrc") {
      options.framecrc = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--device" || argument.rfind("--device=", 0) == 0) {
      if (argument == "--device") {
        if (i + 1 >= arguments.size()) {
          parsed.error = "--device needs a model's name (--device list shows them)";
          return parsed;
        }
        options.device = arguments[++i];
      } else {
        options.device = argument.substr(9);
      }
      if (options.device.empty()) {
        parsed.error = "--device needs a model's name (--device list shows them)";
        return parsed;
      }
    } else if (argument == "--speed" || argument.rfind("--speed=", 0) == 0) {
      std::string value;
      if (argument == "--speed") {
        if (i + 1 >= arguments.size()) {
          parsed.error = "--speed needs a value: x0.5, x1, x2 or max";
          return parsed;
        }
        value = arguments[++i];
      } else {
        value = argument.substr(8);
      }
      options.speed = SpeedOfName(value);
      if (!options.speed) {
        parsed.error = "unknown speed '" + value + "': use x0.5, x1, x2 or max";
        return parsed;
      }
    } else {
      parsed.error = "unknown option '" + argument + "'";
      return parsed;
    }
  }
  return parsed;
}

}  // namespace velmora
