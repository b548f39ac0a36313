/*
 * Turns a command's argument list into values in the caller's variables. Registration calls add
 * rows to one table; Parse walks the arguments once, finds each option's row and lets its callback
 * check and store the value, and PrintHelp prints the same rows. The callbacks hold references to
 * the targets, so those variables must still exist when Parse runs. The functions at the end make
 * checking callbacks, which return an empty string once the value is stored and otherwise the text
 * of the refusal.
 */
#include "tools/vlm/option_parser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace velmora::vlm {

OptionParser::OptionParser(std::string_view command, std::string_view usage,
                           std::string_view summary)
    : command_(command), usage_(usage), summary_(summary) {}

void OptionParser::Flag(std::string_view name, std::string_view alias, std::string_view help,
                        bool& target) {
  // The empty value name is what marks a flag for Parse, which then calls the last member and
  // leaves the empty apply alone.
  options_.push_back({std::string(name), std::string(alias), "", std::string(help), {}, [&target] {
                        target = true;
                      }});
}

void OptionParser::Value(std::string_view name, std::string_view alias, std::string_view value_name,
                         std::string_view help, Apply apply) {
  // value_name must not be empty: Parse would take the option for a flag and call its empty bare
  // function, which throws.
  options_.push_back({std::string(name),
                      std::string(alias),
                      std::string(value_name),
                      std::string(help),
                      std::move(apply),
                      {}});
}

void OptionParser::OptionalValue(std::string_view name, std::string_view value_name,
                                 std::string_view help, std::function<void()> bare, Apply apply) {
  // The name is stored in brackets, such as "[=N]", so it is never empty and PrintHelp can tell it
  // from a required value.
  options_.push_back({std::string(name), "", "[=" + std::string(value_name) + "]",
                      std::string(help), std::move(apply), std::move(bare)});
}

// Until this is called operands_ is null and Parse refuses any operand.
void OptionParser::Operands(std::vector<std::string>& target, std::size_t min, std::size_t max) {
  operands_ = &target;
  min_operands_ = min;
  max_operands_ = max;
}

const OptionParser::Option* OptionParser::Find(std::string_view name) const {
  for (const Option& option : options_) {
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  }
  return nullptr;
}

// Works from left to right and stores values as it goes, so targets set before an error keep their
// new values. The first help request or error ends the run: in "--bogus --help" the error wins, in
// "--help --bogus" the help.
OptionParser::Outcome OptionParser::Parse(std::span<const std::string_view> args,
                                          std::string& error) {
  bool only_operands = false;
  std::size_t operands = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (only_operands || arg == "-" || !arg.starts_with("-")) {
      if (operands_ == nullptr || operands >= max_operands_) {
        error = "unexpected argument '" + std::string(arg) + "'";
        return Outcome::kError;
      }
      operands_->push_back(std::string(arg));
      ++operands;
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return Outcome::kHelp;
    std::string_view inline_value;
    bool has_inline = false;
    if (arg.starts_with("--")) {
      // Splits at the first equals sign, so "--out=a=b" gives "--out" and "a=b". Short aliases are
      // not split: "-o=x" is looked up whole.
      if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        inline_value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        has_inline = true;
      }
    }
    const Option* option = Find(arg);
    if (option == nullptr) {
      error = std::string(arg) + ": unknown option (see vlm " + command_ + " --help)";
      return Outcome::kError;
    }
    const auto apply = [&](std::string_view value) {
      const std::string refused = option->apply(value);
      if (!refused.empty()) error = option->name + ": " + refused;
      return refused.empty();
    };
    if (option->value_name.empty()) {
      if (has_inline) {
        error = option->name + ": takes no value";
        return Outcome::kError;
      }
      option->bare();
    } else if (option->bare) {
      // An optional value: inline, or the next argument when it is one.
      if (has_inline) {
        if (!apply(inline_value)) return Outcome::kError;
      } else if (i + 1 < args.size() && option->apply(args[i + 1]).empty()) {
        ++i;
      } else {
        option->bare();
      }
    } else {
      if (!has_inline) {
        if (i + 1 >= args.size()) {
          error = option->name + ": expects " + option->value_name;
          return Outcome::kError;
        }
        // The next argument is taken even when it starts with a dash, so "-o -" works.
        inline_value = args[++i];
      }
      if (!apply(inline_value)) return Outcome::kError;
    }
  }
  // The upper bound was checked as each operand came; the lower one can be judged only now.
  if (operands < min_operands_) {
    error =
        min_operands_ == 1 && max_operands_ == 1 ? "expects one file" : "expects more arguments";
    return Outcome::kError;
  }
  return Outcome::kParsed;
}

std::optional<int> OptionParser::Handle(std::span<const std::string_view> args, std::ostream& out,
                                        std::ostream& err) {
  std::string error;
  switch (Parse(args, error)) {
    case Outcome::kHelp:
      PrintHelp(out);
      return 0;
    case Outcome::kError:
      PrintError(err, error);
      return 64;
    case Outcome::kParsed:
      break;
  }
  return std::nullopt;
}

void OptionParser::PrintHelp(std::ostream& out) const {
  out << "usage: vlm " << command_ << ' ' << usage_ << "\n  " << summary_ << "\n";
  if (!options_.empty()) out << "\nOptions:\n";
  for (const Option& option : options_) {
    std::string names = "  " + option.name;
    if (!option.alias.empty()) names = "  " + option.alias + ", " + option.name;
    if (!option.value_name.empty()) {
      names += option.value_name.starts_with("[") ? option.value_name : " " + option.value_name;
    }
    // At 26 characters or more no gap would be left, so the help text starts on the next line. "
    // -o, --output FILE" has 19 and is padded.
    if (names.size() < 26) {
      names.resize(26, ' ');
    } else {
      names += "\n" + std::string(26, ' ');
    }
    // Continuation lines of a long help text line up under its first line.
    std::string help;
    for (const char c : option.help)
      help += c == '\n' ? std::string("\n") + std::string(26, ' ') : std::string(1, c);
    out << names << help << '\n';
  }
  // Parse handles help before the table lookup, so it has no row and is printed by hand.
  out << "  -h, --help              this help\n";
  if (!epilogue_.empty()) out << '\n' << epilogue_;
}

void OptionParser::PrintError(std::ostream& err, std::string_view error) const {
  err << "vlm " << command_ << ": " << error << "\nusage: vlm " << command_ << ' ' << usage_
      << "\n";
}

OptionParser::Apply IntIn(int& target, int min, int max) {
  return [&target, min, max](std::string_view text) -> std::string {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "12x" stops early and is refused, and a number too large
    // for int sets the error code.
    const bool number = error == std::errc{} && end == text.data() + text.size();
    if (number && value >= min && value <= max) {
      target = value;
      return {};
    }
    // The largest int stands for no upper limit, so the message leaves it out.
    if (max == std::numeric_limits<int>::max()) {
      return "expects a number of at least " + std::to_string(min);
    }
    return "expects a number from " + std::to_string(min) + " to " + std::to_string(max);
  };
}

OptionParser::Apply NumberIn(double& target, double min, double max, std::string_view what) {
  return [&target, min, max, what = std::string(what)](std::string_view text) -> std::string {
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // An empty text would pass the end test with value 0, so it is refused first. isfinite turns
    // away "nan", "inf" and an overflow such as "1e999".
    if (!copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(value) &&
        value >= min && value <= max) {
      target = value;
      return {};
    }
    return "expects " + what;
  };
}

OptionParser::Apply Text(std::string& target) {
  return [&target](std::string_view text) -> std::string {
    if (text.empty()) return "expects a value, not an empty one";
    target = std::string(text);
    return {};
  };
}

OptionParser::Apply OneOf(std::string& target, std::vector<std::string> choices) {
  return [&target, choices = std::move(choices)](std::string_view text) -> std::string {
    std::string list;
    for (const std::string& choice : choices) {
      if (choice == text) {
        target = choice;
        return {};
      }
      list += (list.empty() ? "" : ", ") + choice;
    }
    return "expects one of " + list;
  };
}

}  // namespace velmora::vlm
