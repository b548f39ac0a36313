#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What `velmora` was asked to do on its command line.
struct RunOptions {
  std::string file;                   // the clip to open, or empty
  bool quit_at_end = false;           // play once from the first frame, then quit
  std::optional<std::int32_t> speed;  // a speed index for this run only
  bool report = false;                // one JSON line of what played, at exit
  bool framecrc = false;              // one CRC line per presented frame
  std::string device;                 // an emulated handheld to run on, "list", or empty
  bool help = false;
  bool version = false;
  // --screenshot-at N OUT.png: frame N (from 1) of the file as a PNG, then exit.
  std::optional<std::uint32_t> screenshot_frame;
  std::string screenshot_out;
  int screenshot_scale = 1;  // --screenshot-scale K: each pixel K x K
};

// Parses the arguments after the program name. Unknown options and a bad --speed give an
// error text instead.
struct ParsedCommandLine {
  RunOptions options;
  std::string error;
};
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The options, for --help.
std::string CommandLineHelp();

// A path as a launcher hands it over: a leading double quote is dropped, and the path is cut
// at the last double quote left in it ("clip.vlm" or "clip.vlm" -x give clip.vlm).
std::string CleanPathArgument(std::string_view path);

// The speed index of a --speed value: x0.5, x1, x2 or max.
std::optional<std::int32_t> SpeedOfName(std::string_view name);

}  // namespace velmora
