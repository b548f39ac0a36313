// vlm encode: makes a .vlm file from a Y4M stream or numbered PNG files and a WAV file.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "encoder/media_encoder.h"
#include "tools/vlm/commands.h"

namespace velmora::vlm {
namespace {

using encoder::AudioCoding;
using encoder::Dither;
using encoder::EncodeOptions;
using encoder::EncodeSummary;

constexpr std::string_view kOptionsHelp =
    "  -o, --output FILE       the .vlm file to write\n"
    "  --audio SOUND.wav       sound to add (8- or 16-bit PCM, mixed down to mono)\n"
    "  --audio CODING          g726, ima2, ima3, ima4, ima5 or none (also --audio-codec)\n"
    "  --rate HZ               8000, 11025, 16000, 22050, 32000 or 44100\n"
    "  --rate-doubling         11025 Hz played from half as many coded samples\n"
    "  --fps N                 frames per second where the input does not say (steps of 0.2)\n"
    "  --size WxH              scale the pictures\n"
    "  --start-number N        first number of a PNG sequence\n"
    "  --format-version 1|2|3  file format version (default 3)\n"
    "  --b-frames[=N]          B frames between reference frames (default 2 when given)\n"
    "  --key-interval N        frames between key frames (default: 10 seconds)\n"
    "  --colours N             palette size, at most 254 (default 240: indices 0-239)\n"
    "  --dither none|ordered|diffusion\n"
    "  --quality N             1-100; 100 (default) codes the quantized frames exactly\n"
    "  --lossless              the same as --quality 100\n"
    "  --scene-threshold X     0-1, how different a picture must be to start a scene (0.3)\n"
    "  --title, --author, --copyright, --rating TEXT\n"
    "  --date DDMMYYYY         creation date (default: today)\n"
    "  --quiet                 no progress bar\n"
    "\n"
    "Exit status: 0 done; 64 bad command line or option value; 65 an input holds what cannot\n"
    "be encoded (a Y4M colour format other than 4:2:0 8-bit, a damaged PNG or WAV); 66 an\n"
    "input cannot be opened; 71 out of memory; 73 the output cannot be written.\n";

bool ParseInt(std::string_view text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double& value) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(value);
}

bool ParseCoding(std::string_view text, AudioCoding& coding) {
  constexpr std::pair<std::string_view, AudioCoding> kCodings[] = {
      {"g726", AudioCoding::kG726}, {"ima2", AudioCoding::kIma2}, {"ima3", AudioCoding::kIma3},
      {"ima4", AudioCoding::kIma4}, {"ima5", AudioCoding::kIma5}, {"none", AudioCoding::kNone}};
  for (const auto& [name, value] : kCodings) {
    if (text == name) {
      coding = value;
      return true;
    }
  }
  return false;
}

std::string CodingName(const EncodeOptions& options) {
  switch (options.audio_coding) {
    case AudioCoding::kG726:
      return "G.726";
    case AudioCoding::kIma2:
    case AudioCoding::kIma3:
    case AudioCoding::kIma4:
    case AudioCoding::kIma5:
      return "IMA ADPCM";
    default:
      return options.format_version >= 3 ? "IMA ADPCM" : "G.726";
  }
}

// Reads the command line into options; on failure says why in `error`.
bool ParseArguments(std::span<const std::string_view> args, EncodeOptions& options, bool& quiet,
                    std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view inline_value;
    bool has_inline = false;
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      const std::size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        inline_value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        has_inline = true;
      }
    }
    const auto value = [&](std::string_view& out) {
      if (has_inline) {
        out = inline_value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    const auto number = [&](int& out) {
      std::string_view text;
      if (!value(text)) return false;
      if (!ParseInt(text, out)) {
        error = std::string(arg) + ": not a number: " + std::string(text);
        return false;
      }
      return true;
    };
    std::string_view text;
    if (arg == "-o" || arg == "--output") {
      if (!value(text)) return false;
      options.output = text;
    } else if (arg == "--audio" || arg == "--audio-codec") {
      if (!value(text)) return false;
      AudioCoding coding = AudioCoding::kAuto;
      if (ParseCoding(text, coding)) {
        options.audio_coding = coding;
      } else if (arg == "--audio") {
        options.audio_path = text;
      } else {
        error = "unknown sound coding " + std::string(text);
        return false;
      }
    } else if (arg == "--rate") {
      if (!number(options.sample_rate)) return false;
    } else if (arg == "--rate-doubling") {
      options.rate_doubling = true;
    } else if (arg == "--fps") {
      if (!value(text)) return false;
      if (!ParseDouble(text, options.fps) || options.fps <= 0) {
        error = "--fps: not a frame rate: " + std::string(text);
        return false;
      }
    } else if (arg == "--size") {
      if (!value(text)) return false;
      const std::size_t x = text.find('x');
      if (x == std::string_view::npos || !ParseInt(text.substr(0, x), options.width) ||
          !ParseInt(text.substr(x + 1), options.height) || options.width <= 0 ||
          options.height <= 0) {
        error = "--size wants WxH, e.g. 320x240";
        return false;
      }
    } else if (arg == "--start-number") {
      if (!number(options.start_number)) return false;
      if (options.start_number < 0) {
        error = "--start-number must not be negative";
        return false;
      }
    } else if (arg == "--format-version") {
      if (!number(options.format_version)) return false;
    } else if (arg == "--b-frames") {
      options.b_frames = 2;
      if (has_inline && !number(options.b_frames)) return false;
      if (!has_inline && i + 1 < args.size() && ParseInt(args[i + 1], options.b_frames)) ++i;
    } else if (arg == "--key-interval") {
      if (!number(options.key_interval)) return false;
    } else if (arg == "--colours" || arg == "--colors") {
      if (!number(options.colours)) return false;
    } else if (arg == "--dither") {
      if (!value(text)) return false;
      if (text == "none") {
        options.dither = Dither::kNone;
      } else if (text == "ordered") {
        options.dither = Dither::kOrdered;
      } else if (text == "diffusion") {
        options.dither = Dither::kDiffusion;
      } else {
        error = "--dither wants none, ordered or diffusion";
        return false;
      }
    } else if (arg == "--quality") {
      if (!number(options.quality)) return false;
    } else if (arg == "--lossless") {
      options.quality = 100;
    } else if (arg == "--scene-threshold") {
      if (!value(text)) return false;
      if (!ParseDouble(text, options.scene_threshold) || options.scene_threshold < 0 ||
          options.scene_threshold > 1) {
        error = "--scene-threshold wants a number from 0 to 1";
        return false;
      }
    } else if (arg == "--title" || arg == "--author" || arg == "--copyright" || arg == "--rating" ||
               arg == "--date") {
      if (!value(text)) return false;
      std::optional<std::string>& field = arg == "--title"       ? options.title
                                          : arg == "--author"    ? options.author
                                          : arg == "--copyright" ? options.copyright
                                          : arg == "--rating"    ? options.rating
                                                                 : options.date;
      field = std::string(text);
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
      return false;
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      error = "more than one input: " + std::string(arg);
      return false;
    }
  }
  if (options.input.empty()) {
    error = "no input";
    return false;
  }
  if (options.output.empty()) {
    error = "no output file (-o OUTPUT.vlm)";
    return false;
  }
  if (!options.audio_path.empty() && options.audio_coding == AudioCoding::kNone) {
    options.audio_path.clear();
  }
  return true;
}

// A one-line progress bar, redrawn in place on a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  void Show(const encoder::EncodeProgress& progress) {
    std::ostringstream line;
    line << "\rencoding ";
    if (progress.frames_expected > 0) {
      const double part = std::min(1.0, static_cast<double>(progress.frames_coded) /
                                            static_cast<double>(progress.frames_expected));
      const int filled = static_cast<int>(part * 30);
      line << '[' << std::string(static_cast<std::size_t>(filled), '#')
           << std::string(static_cast<std::size_t>(30 - filled), '.') << "] " << std::setw(3)
           << static_cast<int>(part * 100) << "% ";
    }
    line << progress.frames_coded << " frames, " << std::fixed << std::setprecision(1)
         << progress.seconds_coded << " s";
    err_ << line.str() << std::flush;
    shown_ = true;
  }
  void Done() {
    if (shown_) err_ << "\r\033[K" << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_ = false;
};

std::string Decibels(double value) {
  if (std::isinf(value)) return "exact";
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << value << " dB";
  return text.str();
}

void PrintSummary(const EncodeOptions& options, const EncodeSummary& s, std::ostream& out) {
  const std::size_t frames = s.frames[0] + s.frames[1] + s.frames[2];
  out << std::fixed << std::setprecision(1);
  out << "wrote " << options.output << ": " << s.file_bytes << " bytes\n";
  out << "  video  " << frames << " frames (" << s.frames[0] << " key, " << s.frames[1] << " P, "
      << s.frames[2] << " B), " << s.width << "x" << s.height << " at " << s.frame_rate << " fps, "
      << static_cast<double>(frames) / s.frame_rate << " s\n";
  out << "         " << s.video_bytes << " bytes, " << std::setprecision(3) << s.bits_per_pixel
      << " bits per pixel, " << s.palettes << (s.palettes == 1 ? " palette, " : " palettes, ")
      << s.block_copies << " block copies\n";
  if (s.audio_chunks > 0) {
    out << "  sound  " << s.audio_bytes << " bytes in " << s.audio_chunks << " chunks ("
        << CodingName(options) << "), " << std::setprecision(1) << s.audio_seconds << " s\n";
  } else {
    out << "  sound  none\n";
  }
  out << "  PSNR   " << Decibels(s.psnr_quantized) << " against the quantized frames, "
      << Decibels(s.psnr_input) << " against the input\n";
}

// The exit status of a failed encoding. The encoder's Status carries a message only, so the
// kind is read from what the message names: an option, the output, memory, or an input.
int ExitStatusOf(const encoder::Status& status, const EncodeOptions& options) {
  const std::string& message = status.message();
  const auto starts_with = [&message](const std::string& prefix) {
    return !prefix.empty() && message.rfind(prefix, 0) == 0;
  };
  if (starts_with("--")) return kExitUsage;
  if (message == "out of memory") return kExitNoMemory;
  if (starts_with(options.output + ": ") || message.find("temporary file") != std::string::npos) {
    return kExitCannotWrite;
  }
  for (const std::string* input : {&options.input, &options.audio_path}) {
    if (starts_with(*input + ": cannot open") || starts_with(*input + ": cannot read")) {
      return kExitCannotOpen;
    }
  }
  return kExitBadData;
}

// An input that cannot be read at all, before anything is encoded: the path, else empty. A PNG
// pattern and standard input are left to the encoder, which names them itself.
std::string UnreadableInput(const EncodeOptions& options) {
  for (const std::string* input : {&options.input, &options.audio_path}) {
    if (input->empty() || *input == "-" || input->find('%') != std::string::npos) continue;
    std::FILE* file = std::fopen(input->c_str(), "rb");
    if (file == nullptr) return *input;
    std::fclose(file);
  }
  return {};
}

}  // namespace

std::string_view EncodeOptionsHelp() {
  return kOptionsHelp;
}

int RunEncode(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  EncodeOptions options;
  bool quiet = false;
  std::string error;
  if (!ParseArguments(args, options, quiet, error)) {
    err << "vlm encode: " << error << '\n';
    const Command* command = FindCommand("encode");
    if (command != nullptr) UsageError(*command, err);
    err << kOptionsHelp;
    return kExitUsage;
  }
  if (const std::string unreadable = UnreadableInput(options); !unreadable.empty()) {
    err << "vlm encode: " << unreadable << ": cannot open: " << std::strerror(errno) << '\n';
    return kExitCannotOpen;
  }
  ProgressBar bar(err);
  const bool show_progress = !quiet && isatty(STDERR_FILENO) != 0;
  encoder::ProgressCallback progress;
  if (show_progress) progress = [&bar](const encoder::EncodeProgress& p) { bar.Show(p); };
  EncodeSummary summary;
  const encoder::Status status = encoder::EncodeMedia(options, progress, summary);
  bar.Done();
  if (!status.ok()) {
    err << "vlm encode: " << status.message() << '\n';
    return ExitStatusOf(status, options);
  }
  PrintSummary(options, summary, out);
  return kExitOk;
}

}  // namespace velmora::vlm
