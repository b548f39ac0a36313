// vlm: looks into .vlm files from the command line.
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
    {"info", "FILE [--json]", "what the player knows of a file, as its Properties show it", nullptr,
     RunInfo},
    {"chunks", "FILE", "every chunk: offset, type, object number, header form, length or value",
     nullptr, RunChunks},
    {"decode",
     "FILE [--rgb OUT] [--png DIR] [--wav OUT] [--avi OUT] [--framecrc] [--frames N] [--json]",
     "every frame and all sound, decoded as the player does, into files (an --avi of a clip "
     "without a frame rate plays at 10 fps)",
     nullptr, RunDecode},
    {"encode", "INPUT [--audio SOUND.wav] -o OUTPUT.vlm [options]", "make a .vlm clip",
     EncodeOptionsHelp, RunEncode},
};

void PrintHelp(std::ostream& out) {
  out << "Usage: vlm COMMAND ARGUMENTS...\n"
         "       vlm --help | --version\n"
         "\n"
         "Looks into .vlm clips.\n"
         "\n"
         "Commands:\n";
  for (const Command& command : kCommands) {
    std::string line = "  " + std::string(command.name) + " " + std::string(command.usage);
    if (line.size() < 24) line.resize(24, ' ');
    out << line << "  " << command.summary << '\n';
  }
  out << "\n"
         "Exit status: 0 done; 1 invalid or damaged file; 2 the file needs a newer player;\n"
         "3 the file's format is no longer supported; 64 bad command line; 66 the file cannot\n"
         "be opened; 71 out of memory; 73 an output file cannot be written. A file of a newer\n"
         "format version gives a warning and is shown anyway.\n";
}

}  // namespace

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int UsageError(const Command& command, std::ostream& err) {
  err << "usage: vlm " << command.name << ' ' << command.usage << '\n';
  return kExitUsage;
}

int Main(std::span<const std::string_view> args) {
  if (args.empty()) {
    PrintHelp(std::cerr);
    return kExitUsage;
  }
  const std::string_view verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    PrintHelp(std::cout);
    return kExitOk;
  }
  if (verb == "--version") {
    std::cout << "vlm (Velmora) " << VELMORA_VERSION << '\n';
    return kExitOk;
  }
  const Command* command = FindCommand(verb);
  if (!command) {
    std::cerr << "vlm: unknown command '" << verb << "' (try vlm --help)\n";
    return kExitUsage;
  }
  const auto rest = args.subspan(1);
  if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
    std::cout << "usage: vlm " << command->name << ' ' << command->usage << "\n  "
              << command->summary << '\n';
    if (command->details != nullptr) std::cout << '\n' << command->details();
    return kExitOk;
  }
  return command->run(rest, std::cout, std::cerr);
}

}  // namespace velmora::vlm

int main(int argc, char** argv) {
  // A file that passes the size limit of the process fails its write (EFBIG), which is reported
  // like a full disk, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return velmora::vlm::Main(args);
  } catch (const std::bad_alloc&) {
    std::cerr << "vlm: out of memory\n";
    return velmora::vlm::kExitNoMemory;
  }
}
