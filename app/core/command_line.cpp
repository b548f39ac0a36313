/*
 * Turns the arguments after the program name into a RunOptions or an error text. ParseCommandLine
 * walks the list once from left to right, moving its index past the values an option takes, and
 * hands numbers to NumberIn, speed words to SpeedOfName and the file argument to
 * CleanPathArgument. A fault inside the loop returns at once with the options read so far still
 * filled in, so a caller has to look at the error text before using them. Rules that tie two
 * options together are tested after the loop, since the arguments may come in either order.
 */
#include "app/core/command_line.h"

#include <charconv>

#include "engine/playback_speed.h"

namespace velmora {
namespace {

// A whole decimal number from `low` to `high`, nothing else.
std::optional<std::uint32_t> NumberIn(std::string_view text, std::uint32_t low,
                                      std::uint32_t high) {
  // from_chars stops at the first character that is not a digit, so `end` must reach the end of
  // the text: "12x" stops after 12 and is refused. It takes no leading space or sign for an
  // unsigned value, and a number over 32 bits comes back as an error instead of wrapping.
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::string CleanPathArgument(std::string_view path) {
  // The leading quote has to go before the search for the last one. Otherwise "clip.vlm with only
  // its opening quote would be cut at that quote and come out empty.
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  const std::size_t quote = path.rfind('"');
  if (quote != std::string_view::npos) path = path.substr(0, quote);
  return std::string(path);
}

// The match is exact and case-sensitive: "X2" or "2" gives nullopt, which ParseCommandLine turns
// into its error.
std::optional<std::int32_t> SpeedOfName(std::string_view name) {
  if (name == "x0.5") return kRateHalf;
  if (name == "x1") return kRateNormal;
  if (name == "x2") return kRateDouble;
  if (name == "max") return kRateMax;
  return std::nullopt;
}

// The text is kept by hand beside the parser. It repeats the speed words of SpeedOfName and the 1
// to 8 range of --screenshot-scale, so a change to either must be made here too.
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
         "  --screenshot-at N OUT.png\n"
         "                         write frame N (1 is the first) of FILE as a palette PNG\n"
         "                         at its own size, then exit; no window is shown\n"
         "  --screenshot-scale K   with --screenshot-at: each pixel K x K (1 to 8)\n"
         "  -h, --help             show this help\n"
         "  --version              show the version\n"
         "\n"
         "Keys: Space play or pause, . next frame, , previous frame, S stop, Z zoom,\n"
         "Left/Right 5 s back/on, Page Up/Page Down previous/next key frame, Home the start,\n"
         "I statistics, F12 or Ctrl+Shift+S screenshot (Shift+F12 at the shown size),\n"
         "Ctrl+O open, F1 help.\n";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  RunOptions& options = parsed.options;
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty argument and a lone "-" count as files. After "--" everything does, so a clip whose
    // name starts with a dash can be given as: -- -clip.vlm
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
      // rfind from position 0 can match only at the start, which makes it a prefix test. The
      // prefix is 9 characters long, hence substr(9) below.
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
      // Reached from both spellings: "--device=" with nothing after it, and an empty argument
      // after "--device".
      if (options.device.empty()) {
        parsed.error = "--device needs a model's name (--device list shows them)";
        return parsed;
      }
    } else if (argument == "--screenshot-at") {
      // Two values must follow. With i = 0 and three arguments, 0 + 2 is below 3 and passes; with
      // two arguments it is refused before either value is read.
      if (i + 2 >= arguments.size()) {
        parsed.error = "--screenshot-at needs a frame number and a PNG file";
        return parsed;
      }
      options.screenshot_frame = NumberIn(arguments[i + 1], 1, 0xFFFFFFFFu);
      if (!options.screenshot_frame) {
        parsed.error =
            "--screenshot-at: '" + arguments[i + 1] + "' is not a frame number (1 is the first)";
        return parsed;
      }
      options.screenshot_out = arguments[i + 2];
      i += 2;
    } else if (argument == "--screenshot-scale") {
      // The bound is tested before the value is read, and a missing value ends in the same nullopt
      // as a bad one, so one message serves both.
      const std::optional<std::uint32_t> scale =
          i + 1 < arguments.size() ? NumberIn(arguments[i + 1], 1, 8) : std::nullopt;
      if (!scale) {
        parsed.error = "--screenshot-scale needs a whole factor from 1 to 8";
        return parsed;
      }
      options.screenshot_scale = static_cast<int>(*scale);
      ++i;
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
  // A scale of 1 is also the default, so "--screenshot-scale 1" without --screenshot-at cannot be
  // told from no option and passes.
  if (options.screenshot_frame && options.file.empty()) {
    parsed.error = "--screenshot-at needs the file to take it from";
  } else if (options.screenshot_scale != 1 && !options.screenshot_frame) {
    parsed.error = "--screenshot-scale goes with --screenshot-at";
  }
  return parsed;
}

}  // namespace velmora
