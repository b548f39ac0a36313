#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::vlm {

// The one command-line reader of every verb: long options (`--name value`, `--name=value`),
// short aliases (`-o value`), flags, operands ("-" is an operand: standard input or output),
// `--` before operands that start with a dash, and --help / -h. Each option says what it means
// and its default, so `vlm CMD --help` is made from the same table the parsing uses.
class OptionParser {
 public:
  // Takes a value and says why it is refused ("expects a number of at least 1"), or "".
  using Apply = std::function<std::string(std::string_view value)>;

  OptionParser(std::string_view command, std::string_view usage, std::string_view summary);

  // A flag: `target` becomes true.
  void Flag(std::string_view name, std::string_view alias, std::string_view help, bool& target);
  // An option with a value named `value_name` in the help.
  void Value(std::string_view name, std::string_view alias, std::string_view value_name,
             std::string_view help, Apply apply);
  // A flag that may take a value: `--name` alone calls `bare`, `--name=VALUE` (or a following
  // argument that `apply` takes) calls `apply`.
  void OptionalValue(std::string_view name, std::string_view value_name, std::string_view help,
                     std::function<void()> bare, Apply apply);
  // Operands, in order: between `min` and `max` of them.
  void Operands(std::vector<std::string>& target, std::size_t min, std::size_t max);
  // Text after the option list: exit statuses, notes.
  void Epilogue(std::string_view text) { epilogue_ = text; }

  enum class Outcome { kParsed, kHelp, kError };
  // Reads the arguments. On kError `error` names the option and why ("--frames: expects a
  // number of at least 1"); on kHelp the caller prints Help.
  Outcome Parse(std::span<const std::string_view> args, std::string& error);
  // Parse, with the help printed to `out` (exit 0) or the error to `err` (exit 64): the exit
  // status when the command is to stop here, none when it goes on.
  std::optional<int> Handle(std::span<const std::string_view> args, std::ostream& out,
                            std::ostream& err);
  void PrintHelp(std::ostream& out) const;
  // "usage: vlm CMD USAGE" and the error, for a refused command line.
  void PrintError(std::ostream& err, std::string_view error) const;

 private:
  struct Option {
    std::string name;
    std::string alias;
    std::string value_name;  // empty for a flag
    std::string help;
    Apply apply;
    std::function<void()> bare;  // flags and optional values
  };
  const Option* Find(std::string_view name) const;

  std::string command_;
  std::string usage_;
  std::string summary_;
  std::string epilogue_;
  std::vector<Option> options_;
  std::vector<std::string>* operands_ = nullptr;
  std::size_t min_operands_ = 0;
  std::size_t max_operands_ = 0;
};

// Value readers for OptionParser::Value.
OptionParser::Apply IntIn(int& target, int min, int max);
OptionParser::Apply NumberIn(double& target, double min, double max, std::string_view what);
OptionParser::Apply Text(std::string& target);  // any non-empty text
OptionParser::Apply OneOf(std::string& target, std::vector<std::string> choices);

}  // namespace velmora::vlm
