// vlm: looks into .vlm files from the command line, decodes them and makes them.
#include <csignal>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "tools/vlm/commands.h"

namespace velmora::vlm {
namespace {

// Every verb of the tool, in the order --help lists them.
constexpr Command kCommands[] = {
    {"info", "FILE [--json]", "what the player knows of a file, as its Properties show it",
     RunInfo},
    {"chunks", "FILE [--json]", "every chunk: offset, type, object number, header form, length",
     RunChunks},
    {"decode", "FILE [--rgb OUT] [--png DIR] [--wav OUT] [--avi OUT] [--framecrc] [options]",
     "every frame and all sound, decoded as the player does, into files", RunDecode},
    {"encode", "INPUT [--audio SOUND.wav] -o OUTPUT.vlm [options]", "make a .vlm clip", RunEncode},
    {"thumbnail", "FILE OUT.png [--size N]", "the first picture as a PNG for file managers",
     RunThumbnail},
};

// Builds the command list from kCommands, the table FindCommand searches, so a verb added there is
// both listed and runnable. The exit statuses are spelled out by hand and have to be kept in step
// with the values the commands return.
void PrintHelp(std::ostream& out) {
  out << "Usage: vlm COMMAND ARGUMENTS...\n"
         "       vlm COMMAND --help | vlm help COMMAND   (the options of a command)\n"
         "       vlm --help | --version\n"
         "\n"
         "Looks into .vlm clips, decodes them and makes them.\n"
         "\n"
         "Commands:\n";
  for (const Command& command : kCommands) {
    std::string line = "  " + std::string(command.name) + " " + std::string(command.usage);
    // Pads short lines so the summaries line up: "  info FILE [--json]" has 20 characters, grows
    // to 24, and its summary follows after the two spaces below. A longer line stays whole and
    // pushes its summary to the right.
    if (line.size() < 24) line.resize(24, ' ');
    out << line << "  " << command.summary << '\n';
  }
  out << "\n"
         "A FILE or an output of - is standard input or output.\n"
         "\n"
         "Exit status: 0 done; 1 invalid or damaged file; 2 the file needs a newer player;\n"
         "3 the file's format is no longer supported; 64 bad command line or option value;\n"
         "65 an input of vlm encode holds what it cannot encode; 66 a file cannot be opened;\n"
         "71 out of memory; 73 an output file cannot be written. A file of a newer format\n"
         "version gives a warning and is shown anyway.\n";
}

// Matches the whole name, case included. The result points into the constant table, so it stays
// valid; nullptr means there is no such verb.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

int Main(std::span<const std::string_view> args) {
  if (args.empty()) {
    PrintHelp(std::cerr);
    return kExitUsage;
  }
  const std::string_view verb = args[0];
  // A bare "help" is caught here, so the help branch further down has at least two arguments and
  // may read args[1].
  if (verb == "--help" || verb == "-h" || (verb == "help" && args.size() == 1)) {
    PrintHelp(std::cout);
    return kExitOk;
  }
  if (verb == "--version") {
    std::cout << "vlm (Velmora) " << VELMORA_VERSION << '\n';
    return kExitOk;
  }
  if (verb == "help") {
    // vlm help CMD is vlm CMD --help.
    const Command* command = FindCommand(args[1]);
    if (!command) {
      std::cerr << "vlm: unknown command '" << args[1] << "' (try vlm --help)\n";
      return kExitUsage;
    }
    const std::string_view help[] = {"--help"};
    // The command sees --help as its sole argument; words after the command name are ignored.
    return command->run(std::span<const std::string_view>(help), std::cout, std::cerr);
  }
  const Command* command = FindCommand(verb);
  if (!command) {
    std::cerr << "vlm: unknown command '" << verb << "' (try vlm --help)\n";
    return kExitUsage;
  }
  // The command gets its arguments without the verb, and what it returns becomes the exit status.
  return command->run(args.subspan(1), std::cout, std::cerr);
}

}  // namespace velmora::vlm

int main(int argc, char** argv) {
  // A file that passes the size limit of the process fails its write (EFBIG), which is reported
  // like a full disk, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    // These are views into argv, which lasts as long as the process; the program name is skipped.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return velmora::vlm::Main(args);
  } catch (const std::bad_alloc&) {
    std::cerr << "vlm: out of memory\n";
    return velmora::vlm::kExitNoMemory;
  }
}
