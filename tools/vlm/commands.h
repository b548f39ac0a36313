#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace velmora::vlm {

// Exit statuses shared by every verb. 1-3 are the header-check refusals, so a script can tell a
// damaged file from one that needs a newer player.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalidFile = 1;   // not a .vlm file, or damaged
inline constexpr int kExitNeedsNewer = 2;    // the file needs a newer player
inline constexpr int kExitObsolete = 3;      // format version 0
inline constexpr int kExitUsage = 64;        // bad command line
inline constexpr int kExitBadData = 65;      // an input of vlm encode holds what it cannot use
inline constexpr int kExitCannotOpen = 66;   // the file cannot be opened
inline constexpr int kExitNoMemory = 71;     // out of memory
inline constexpr int kExitCannotWrite = 73;  // an output file cannot be written

// One verb of the tool: `vlm <name> <args...>`. `args` excludes the verb itself.
struct Command {
  std::string_view name;
  std::string_view usage;    // the arguments, e.g. "FILE [--json]"
  std::string_view summary;  // one line for --help
  int (*run)(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
};

// Each verb lives in its own <verb>_command.cpp and is listed once in the table of main.cpp.
int RunInfo(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunChunks(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunDecode(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunEncode(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int RunThumbnail(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace velmora::vlm
