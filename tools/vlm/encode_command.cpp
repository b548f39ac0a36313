// vlm encode: makes a .vlm file from a Y4M stream or numbered PNG files and a WAV file.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "container/cp1252.h"
#include "encoder/media_encoder.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/json.h"
#include "tools/vlm/option_parser.h"
#include "tools/vlm/output_target.h"
#include "tools/vlm/text_output.h"

namespace velmora::vlm {
namespace {

using encoder::AudioCoding;
using encoder::Dither;
using encoder::EncodeOptions;
using encoder::EncodeSummary;

// RunEncode and ExitStatusOf return these statuses through the kExit constants, so a status added
// or changed there has to be changed in this text too.
constexpr std::string_view kEpilogue =
    "INPUT may be - for a Y4M stream on standard input, and -o - writes the clip to standard\n"
    "output (the summary then goes to standard error).\n"
    "\n"
    "Exit status: 0 done; 64 bad command line or option value; 65 an input holds what cannot\n"
    "be encoded (a Y4M colour format other than 4:2:0 8-bit, a damaged PNG or WAV); 66 an\n"
    "input cannot be opened; 71 out of memory; 73 the output cannot be written.\n";

// The four IMA codings share one name because the summaries do not tell their code sizes apart. A
// value not listed falls back on the format version: 3 or above gives IMA ADPCM, below it G.726,
// the same rule the help of --audio-codec states. Both summaries call this only when audio chunks
// were written, so a clip without sound never gets a coding name from here.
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

// What the command line sets beyond the encoder's options.
struct CommandOptions {
  // Filled by the parser with the one INPUT; RunEncode moves it into the encoder's options after
  // parsing.
  std::vector<std::string> operands;
  bool quiet = false;
  bool json = false;
  // The word as typed, empty when the option was not given. ApplyWords turns it into the encoder's
  // value, and an empty word leaves the encoder's default in place.
  std::string coding;
  std::string dither;
  std::string size;
  // Kept apart from the quality number so that it can be applied after all options have been read.
  bool lossless = false;
};

// Century years count only when 400 divides them: 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// YYYY-MM-DD (as `vlm info` prints it) to the DDMMYYYY the file stores; empty when it is no
// real date. DDMMYYYY itself is taken too.
std::string StoredDate(std::string_view text) {
  int year = 0;
  int month = 0;
  int day = 0;
  // Reads count decimal digits starting at from, and fails on any other character, so signs and
  // spaces are refused. It does not check the length itself: the callers below test text.size()
  // before they index.
  const auto digits = [&text](std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day)) return {};
  } else if (text.size() == 8) {
    if (!digits(0, 2, day) || !digits(2, 2, month) || !digits(4, 4, year)) return {};
  } else {
    return {};
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before the next line uses month - 1 as an index into kDays.
  if (year < 1 || month < 1 || month > 12) return {};
  const int last = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
  if (day < 1 || day > last) return {};
  char stored[16];
  // Zero padding keeps the result at eight characters: 2000-11-05 becomes 05112000. The year has
  // four digits at most here, since both accepted forms read just four.
  std::snprintf(stored, sizeof stored, "%02d%02d%04d", day, month, year);
  return stored;
}

// Binds each option to the variable it fills. The setters keep references into o and c and run
// during Handle, so both objects must outlive the returned parser. A setter returns an empty
// string when it took the value, else the text saying what was expected. Options that are words,
// or that must win over others, go into c and are settled later by ApplyWords.
OptionParser MakeParser(EncodeOptions& o, CommandOptions& c) {
  OptionParser parser("encode", "INPUT [--audio SOUND.wav] -o OUTPUT.vlm [options]",
                      "make a .vlm clip from a Y4M stream or numbered PNG files (frames/%04d.png)");
  parser.Operands(c.operands, 1, 1);
  parser.Value("--output", "-o", "FILE", "the .vlm file to write (required)", Text(o.output));
  parser.Value("--audio", "", "SOUND.wav", "sound to add: 8- or 16-bit PCM, mixed down to mono",
               Text(o.audio_path));
  parser.Value("--audio-codec", "", "CODING",
               "g726, ima2, ima3, ima4, ima5 or none (default: IMA ADPCM from format\n"
               "version 3, else G.726)",
               OneOf(c.coding, {"g726", "ima2", "ima3", "ima4", "ima5", "none"}));
  parser.Value("--rate", "", "HZ",
               "8000, 11025, 16000, 22050, 32000 or 44100 (default: the coding's)",
               [&o](std::string_view text) -> std::string {
                 // The text is compared with each rate as written in decimal, so only the exact
                 // spelling passes: 8000 is taken, 08000 and 8000.0 are not.
                 for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100}) {
                   if (text == std::to_string(rate)) {
                     o.sample_rate = rate;
                     return {};
                   }
                 }
                 return "expects 8000, 11025, 16000, 22050, 32000 or 44100";
               });
  parser.Flag("--rate-doubling", "", "11025 Hz played from half as many coded samples",
              o.rate_doubling);
  parser.Value("--fps", "", "N",
               "frames per second of the clip, over the input's own rate (default: the\n"
               "input's, else 10); steps of 0.2, at most 51",
               NumberIn(o.fps, 0.2, 51.0,
                        "frames per second from 0.2 to 51; resample faster input first, e.g.\n"
                        "  ffmpeg -i in.y4m -r 25 out.y4m"));
  parser.Value("--size", "", "WxH", "scale the pictures (default: the input's size)",
               [&o](std::string_view text) -> std::string {
                 // Splits at the first x, so 320x240 gives 320 and 240. Both sides are parsed into
                 // local variables and stored together, so a good width with a bad height leaves
                 // the options untouched. The test for npos comes first because the substr calls
                 // rely on a found position.
                 const std::size_t x = text.find('x');
                 int width = 0;
                 int height = 0;
                 if (x != std::string_view::npos &&
                     IntIn(width, 1, 4096)(text.substr(0, x)).empty() &&
                     IntIn(height, 1, 4096)(text.substr(x + 1)).empty()) {
                   o.width = width;
                   o.height = height;
                   return {};
                 }
                 return "expects WxH, each side 1 to 4096, e.g. 320x240";
               });
  parser.Value("--start-number", "", "N",
               "first number of a PNG sequence (default: the first of 0-4 that exists)",
               IntIn(o.start_number, 0, std::numeric_limits<int>::max()));
  parser.Value("--format-version", "", "1|2|3", "file format version (default 3)",
               IntIn(o.format_version, 1, 3));
  // The option works with or without a number: alone it runs the first function and sets 2, with a
  // number the range check of 0 to 7 applies.
  parser.OptionalValue(
      "--b-frames", "N",
      "up to N B frames between reference frames, where they make the file smaller, 0-7 (2 "
      "when given alone)",
      [&o] { o.b_frames = 2; }, IntIn(o.b_frames, 0, 7));
  parser.Value("--key-interval", "", "N", "frames between key frames (default: 10 seconds)",
               IntIn(o.key_interval, 1, std::numeric_limits<int>::max()));
  parser.Value("--colours", "", "N", "palette size, 2-254 (default 240)", IntIn(o.colours, 2, 254));
  parser.Value("--colors", "", "N", "the same as --colours", IntIn(o.colours, 2, 254));
  parser.Value("--dither", "", "MODE", "none (default), ordered or diffusion",
               OneOf(c.dither, {"none", "ordered", "diffusion"}));
  parser.Value("--quality", "", "N", "1-100; 100 (default) codes the quantized frames exactly",
               IntIn(o.quality, 1, 100));
  parser.Flag("--lossless", "", "the same as --quality 100", c.lossless);
  parser.Value("--scene-threshold", "", "X",
               "0-1, how different a picture must be to start a scene (default 0.3)",
               NumberIn(o.scene_threshold, 0.0, 1.0, "a number from 0 to 1"));
  // Makes a setter for one text field. The inner function refers to the caller's optional itself,
  // not to this function's parameter, so it stays valid as long as the options do. An empty text
  // still sets the field, which keeps "given but empty" apart from "not given".
  const auto text_field = [](std::optional<std::string>& field) {
    return [&field](std::string_view text) -> std::string {
      field = std::string(text);
      return {};
    };
  };
  parser.Value("--title", "", "TEXT", "the clip's title (stored in Windows-1252)",
               text_field(o.title));
  parser.Value("--author", "", "TEXT", "its author", text_field(o.author));
  parser.Value("--copyright", "", "TEXT", "its copyright line", text_field(o.copyright));
  parser.Value("--rating", "", "TEXT", "its rating", text_field(o.rating));
  parser.Value("--date", "", "YYYY-MM-DD", "creation date, as vlm info shows it (default: today)",
               [&o](std::string_view text) -> std::string {
                 // StoredDate returns an empty string for anything but a real date, so 2001-02-29
                 // is refused here and o.date is written only with a checked value.
                 const std::string stored = StoredDate(text);
                 if (stored.empty()) return "expects a real date as YYYY-MM-DD, e.g. 2000-11-05";
                 o.date = stored;
                 return {};
               });
  parser.Flag("--json", "", "the summary as one JSON object", c.json);
  parser.Flag("--quiet", "-q", "no progress bar and no summary: errors only", c.quiet);
  parser.Epilogue(kEpilogue);
  return parser;
}

// Sets what the command-line words stand for.
void ApplyWords(const CommandOptions& c, EncodeOptions& o) {
  constexpr std::pair<std::string_view, AudioCoding> kCodings[] = {
      {"g726", AudioCoding::kG726}, {"ima2", AudioCoding::kIma2}, {"ima3", AudioCoding::kIma3},
      {"ima4", AudioCoding::kIma4}, {"ima5", AudioCoding::kIma5}, {"none", AudioCoding::kNone}};
  for (const auto& [name, value] : kCodings) {
    // No entry has an empty name, so when --audio-codec was not given nothing matches and the
    // encoder's own default stays.
    if (c.coding == name) o.audio_coding = value;
  }
  if (c.dither == "ordered") o.dither = Dither::kOrdered;
  if (c.dither == "diffusion") o.dither = Dither::kDiffusion;
  // Comes after parsing, so --lossless wins over --quality wherever the two stand on the command
  // line.
  if (c.lossless) o.quality = 100;
  // Without a coding the sound file is not needed. Clearing its path also takes it out of the
  // later checks, so a missing WAV does not stop a clip made with --audio-codec none.
  if (o.audio_coding == AudioCoding::kNone) o.audio_path.clear();
}

// The characters of a text that Windows-1252 cannot hold, each once, in order.
std::string LostCharacters(std::string_view utf8) {
  std::string lost;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length: 0xE2 starts three bytes, 0xF0 four. A stray continuation
    // byte (0x80 to 0xBF) counts as one, so the loop moves on even in malformed text, and substr
    // cuts short a character that the end of the text breaks off.
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 1;
    const std::string_view character = utf8.substr(i, length);
    i += length;
    // A real question mark also converts to "?" but is not lost, so it is excluded first. The
    // search in lost keeps repeated characters from being listed twice.
    if (character != "?" && Utf8ToCp1252(character) == "?" &&
        lost.find(character) == std::string::npos) {
      lost += character;
    }
  }
  return lost;
}

// A one-line progress bar, redrawn in place on a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  // Builds the whole line in its own stream and sends it in one go, so the number format set here
  // does not stick to err_. The leading carriage return puts the new line over the previous one.
  void Show(const encoder::EncodeProgress& progress) {
    std::ostringstream line;
    line << "\rencoding ";
    // Without an expected count there is no share to draw, and only the frame count and the time
    // are shown.
    if (progress.frames_expected > 0) {
      // The cap at 1.0 matters when more frames are coded than expected: otherwise 30 - filled
      // could go negative and turn into a huge size when cast.
      const double part = std::min(1.0, static_cast<double>(progress.frames_coded) /
                                            static_cast<double>(progress.frames_expected));
      // Both casts cut off the fraction: 50 of 200 frames gives 0.25, so 7 of the 30 places are
      // filled and the figure is 25%. The bar is full only when part reaches 1.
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
  // Clears the bar's line so that the next message starts in an empty one. When nothing was shown
  // it writes nothing, which keeps the escape sequence out of redirected output.
  void Done() {
    if (shown_) err_ << "\r\033[K" << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_ = false;
};

// PSNR is infinite when there is no error at all, and that is shown as a word in place of a
// number.
std::string Decibels(double value) {
  if (std::isinf(value)) return "exact";
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << value << " dB";
  return text.str();
}

// The frame counts are held in the order key, P, B. The caller must have put the user's output
// name back into options.output, because that name is printed here.
void PrintSummary(const EncodeOptions& options, const EncodeSummary& s, std::ostream& out) {
  const std::size_t frames = s.frames[0] + s.frames[1] + s.frames[2];
  // These settings stay on the stream: one decimal holds until the bits per pixel switch to three,
  // and the sound line switches back to one. A value added in between takes whichever was set
  // last.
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
  for (const std::string& note : s.notes) out << "  note   " << note << '\n';
}

void PrintJsonSummary(const std::string& output, const EncodeOptions& options,
                      const EncodeSummary& s, std::ostream& out) {
  const std::size_t frames = s.frames[0] + s.frames[1] + s.frames[2];
  JsonObject json;
  json.String("output", output)
      .Number("file_size", s.file_bytes)
      .Number("frames", frames)
      .Number("key_frames", s.frames[0])
      .Number("p_frames", s.frames[1])
      .Number("b_frames", s.frames[2])
      .Number("width", s.width)
      .Number("height", s.height)
      .Number("frame_rate", s.frame_rate)
      .Number("duration", s.frame_rate > 0 ? static_cast<double>(frames) / s.frame_rate : 0.0)
      .Number("video_bytes", s.video_bytes)
      .Number("bits_per_pixel", s.bits_per_pixel)
      .Number("palettes", s.palettes)
      .Number("block_copies", s.block_copies)
      .Number("audio_bytes", s.audio_bytes)
      .Number("audio_chunks", s.audio_chunks);
  if (s.audio_chunks > 0) {
    json.String("audio_codec", CodingName(options));
  } else {
    json.Null("audio_codec");
  }
  json.Number("audio_seconds", s.audio_seconds);
  // An exact coding has no finite PSNR: null.
  for (const auto& [key, value] :
       {std::pair<std::string_view, double>{"psnr_quantized", s.psnr_quantized},
        {"psnr_input", s.psnr_input}}) {
    // Not only infinity but also a NaN ends up as null, as JSON has no way to write either.
    if (std::isfinite(value)) {
      json.Number(key, value);
    } else {
      json.Null(key);
    }
  }
  out << json.Text() << '\n';
}

// Copies a finished file to standard output.
bool CopyToStdout(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[65536];
  bool ok = true;
  // fread returns 0 both at the end of the file and on an error, so the loop cannot tell them
  // apart; ferror does so after it. A short fwrite ends the copy at once.
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
    if (std::fwrite(block, 1, got, stdout) != got) {
      ok = false;
      break;
    }
  }
  ok = !std::ferror(file) && ok;
  std::fclose(file);
  // Written data may still sit in the buffer of stdout, and a full disk or closed pipe may show up
  // only when it is flushed, so the flush result counts as part of the copy. It runs first and so
  // also happens after an earlier failure.
  return std::fflush(stdout) == 0 && ok;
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
  // With the output clip.vlm, a message starting with "clip.vlm: " counts as a write failure. The
  // colon and space keep a longer name such as clip.vlm2 from matching.
  if (starts_with(options.output + ": ") || message.find("temporary file") != std::string::npos) {
    return kExitCannotWrite;
  }
  for (const std::string* input : {&options.input, &options.audio_path}) {
    if (starts_with(*input + ": cannot open") || starts_with(*input + ": cannot read")) {
      return kExitCannotOpen;
    }
  }
  // Whatever no test above recognised is blamed on the content of an input, so an encoder message
  // with new wording lands here until a test is added.
  return kExitBadData;
}

// An input that cannot be read at all, before anything is encoded: the path, else empty. A PNG
// pattern and standard input are left to the encoder, which names them itself.
std::string UnreadableInput(const EncodeOptions& options) {
  for (const std::string* input : {&options.input, &options.audio_path}) {
    // An empty path means no sound was asked for. The percent test applies to any path holding
    // that character, so such a file is not tried here either.
    if (input->empty() || *input == "-" || input->find('%') != std::string::npos) continue;
    std::FILE* file = std::fopen(input->c_str(), "rb");
    if (file == nullptr) return *input;
    std::fclose(file);
  }
  return {};
}

}  // namespace

// Runs the command in an order that matters: parse, settle the words, refuse an output that is
// also an input, check that the inputs open, and only then open the target. Up to that point
// nothing has been written. Encoding goes to the target's own path, Commit gives the file its
// final name, and the summary comes last, so it is printed only for a finished clip.
int RunEncode(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  EncodeOptions options;
  CommandOptions command;
  OptionParser parser = MakeParser(options, command);
  if (const std::optional<int> stop = parser.Handle(args, out, err)) return *stop;
  options.input = command.operands.front();
  // An empty name given with -o is treated like a missing one.
  if (options.output.empty()) {
    parser.PrintError(err, "no output file (-o OUTPUT.vlm)");
    return kExitUsage;
  }
  ApplyWords(command, options);
  // Keeps the user's name, because options.output is replaced by the path actually written during
  // the encoding.
  const std::string output = options.output;
  // An output that is an input would destroy it.
  if (const std::optional<FileIdentity> target =
          output == "-" ? std::nullopt : IdentityOf(output)) {
    for (const std::string* input : {&options.input, &options.audio_path}) {
      if (!input->empty() && IdentityOf(*input) == target) {
        err << "vlm encode: " << ForTerminal(output) << " is an input; give another output\n";
        return kExitUsage;
      }
    }
  }
  for (const std::optional<std::string>* text :
       {&options.title, &options.author, &options.copyright, &options.rating}) {
    // Only the fields that were given are looked at, and --quiet drops the warning while the clip
    // is still made.
    if (!text->has_value() || command.quiet) continue;
    if (const std::string lost = LostCharacters(**text); !lost.empty()) {
      err << "vlm encode: warning: Windows-1252 has no " << ForTerminal(lost)
          << "; the file stores '?' for " << (lost.size() > 4 ? "them" : "it") << " in \""
          << ForTerminal(**text) << "\"\n";
    }
  }
  if (const std::string unreadable = UnreadableInput(options); !unreadable.empty()) {
    err << "vlm encode: " << unreadable << ": cannot open: " << std::strerror(errno) << '\n';
    return kExitCannotOpen;
  }
  // The clip is written beside its final name and takes it only when complete; for standard
  // output it is written to a temporary file first, then copied.
  OutputTarget target;
  std::string target_error;
  const std::string write_to =
      output == "-" ? (std::filesystem::temp_directory_path() / "vlm-encode.vlm").string() : output;
  if (!target.Open(output == "-" ? write_to : output, target_error)) {
    err << "vlm encode: " << ForTerminal(target_error) << '\n';
    return kExitCannotWrite;
  }
  options.output = target.write_path();

  ProgressBar bar(err);
  // The bar relies on redrawing one line, which only a terminal can do; in a log each step would
  // add to the text. Without a bar the callback stays as default constructed.
  const bool show_progress = !command.quiet && isatty(STDERR_FILENO) != 0;
  encoder::ProgressCallback progress;
  if (show_progress) progress = [&bar](const encoder::EncodeProgress& p) { bar.Show(p); };
  EncodeSummary summary;
  const encoder::Status status = encoder::EncodeMedia(options, progress, summary);
  // Comes before the status is looked at, so an error message does not end up on the same line as
  // the bar.
  bar.Done();
  if (!status.ok()) {
    std::string message = status.message();
    // The temporary name means nothing to the user.
    for (std::size_t at; (at = message.find(options.output)) != std::string::npos;) {
      message.replace(at, options.output.size(), output);
    }
    err << "vlm encode: " << message << '\n';
    // The message now carries the user's name, so the options must carry it too, or ExitStatusOf
    // would not recognise a write failure by its prefix.
    options.output = output;
    return ExitStatusOf(encoder::Status::Error(message), options);
  }
  // Reached only after a successful encoding; a failed one has returned above without giving the
  // file its final name.
  if (!target.Commit(target_error)) {
    err << "vlm encode: " << ForTerminal(target_error) << '\n';
    return kExitCannotWrite;
  }
  if (output == "-") {
    const bool copied = CopyToStdout(write_to);
    // The temporary file goes whether or not the copy worked, so it must be removed before the
    // failure branch returns.
    std::remove(write_to.c_str());
    if (!copied) {
      err << "vlm encode: cannot write standard output: " << SystemReason() << '\n';
      return kExitCannotWrite;
    }
  }
  options.output = output;
  // With the clip on standard output, a summary there would be mixed into its bytes.
  std::ostream& report = output == "-" ? err : out;
  // JSON is tested first, so --json together with --quiet still prints the object.
  if (command.json) {
    PrintJsonSummary(output, options, summary, report);
  } else if (!command.quiet) {
    PrintSummary(options, summary, report);
  }
  return kExitOk;
}

}  // namespace velmora::vlm
