// vlm decode: a whole file through the player's own decoding context, with the screen replaced
// by files of pictures and the sound device by files of sound.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "container/properties_text.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "platform/file/wav_file_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "tools/vlm/avi_output.h"
#include "tools/vlm/clip_open.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/input_file.h"
#include "tools/vlm/json.h"
#include "tools/vlm/option_parser.h"
#include "tools/vlm/output_target.h"
#include "tools/vlm/sound_output.h"
#include "tools/vlm/text_output.h"
#include "video/video_types.h"

namespace velmora::vlm {
namespace {

constexpr int kExitDecodeFailed = kExitInvalidFile;  // the file broke off in the middle

constexpr std::string_view kUsage = "FILE [options]";
constexpr std::string_view kSummary =
    "every frame and all sound, decoded as the player does, into files";
constexpr std::string_view kEpilogue =
    "FILE and OUT may be - for standard input and output (one output at a time; an AVI only\n"
    "into a file). When standard output carries data, the summary goes to standard error.\n"
    "\n"
    "Exit status: 0 done; 1 invalid or damaged file (what was decoded is written); 2 the file\n"
    "needs a newer player; 3 the format is no longer supported; 64 bad command line; 66 the\n"
    "file cannot be opened; 71 out of memory; 73 an output cannot be written.\n";

// An empty path means that this output was not asked for, and "-" in the --rgb, --wav and --avi
// paths means standard output. path() may be called only after the parser has filled `operands`.
struct DecodeOptions {
  std::vector<std::string> operands;
  std::string rgb_path;
  std::string png_dir;
  std::string wav_path;
  std::string avi_path;
  bool framecrc = false;
  bool json = false;
  bool force = false;
  bool quiet = false;
  int start = 1;
  int frame_limit = 0;  // 0: all
  const std::string& path() const { return operands.front(); }
};

// The parser is tied to the fields of `o` and fills them when Handle runs, so `o` has to outlive
// the parser that is returned.
OptionParser MakeParser(DecodeOptions& o) {
  OptionParser parser("decode", kUsage, kSummary);
  parser.Operands(o.operands, 1, 1);
  parser.Value("--rgb", "", "OUT",
               "every shown frame as width x height x 3 bytes (R, G, B), one after the other",
               Text(o.rgb_path));
  parser.Value("--png", "", "DIR", "every shown frame as DIR/frame_000001.png, ... (DIR is made)",
               Text(o.png_dir));
  parser.Value("--wav", "", "OUT", "all sound as a 16-bit mono WAV at the rate of the first sound",
               Text(o.wav_path));
  parser.Value("--avi", "", "OUT", "frames and sound as one uncompressed AVI", Text(o.avi_path));
  parser.Flag("--framecrc", "", "one CRC-32 line per frame on standard output", o.framecrc);
  parser.Value("--start", "", "N", "first frame to write, counting from 1 (default 1)",
               IntIn(o.start, 1, std::numeric_limits<int>::max()));
  // The range starts at 1, so a user cannot enter 0, which stays free to mean that there is no
  // limit.
  parser.Value("--frames", "", "N", "stop after N frames (default: all)",
               IntIn(o.frame_limit, 1, std::numeric_limits<int>::max()));
  parser.Flag("--json", "", "the summary as one JSON object", o.json);
  parser.Flag("--force", "", "write --png frames into a folder that holds frames already", o.force);
  parser.Flag("--quiet", "-q", "no summary, warnings or progress: errors only", o.quiet);
  parser.Epilogue(kEpilogue);
  return parser;
}

// Why decoding stopped, in words, for a stop that is not the clean end of the data.
std::string StopReason(const MediaDecoder& decoder, DecodeError error, std::uint32_t frames) {
  // An empty result means a clean end. The usual one is a failed read at a chunk boundary after at
  // least one frame: nothing was left to read.
  switch (error) {
    case DecodeError::kWrongMagic:
      return "a file header inside the data is not valid";
    case DecodeError::kNeedsNewerReader:
      return "a file header inside the data asks for a newer player";
    case DecodeError::kFormatVersionZero:
      return "a file header inside the data has format version 0";
    case DecodeError::kOutOfMemory:
      // The same error code covers a real shortage of memory and a refusal by the decoder. A
      // refusal is put down to the picture size if that is above the limit, and otherwise to a
      // sound chunk.
      if (!decoder.stopped_on_refusal()) return "out of memory";
      // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass as a
      // small picture.
      if (std::uint64_t{static_cast<std::uint32_t>(decoder.frame_width())} *
              static_cast<std::uint32_t>(decoder.frame_height()) >
          kMaxFramePixels) {
        return "the picture size " + std::to_string(decoder.frame_width()) + "x" +
               std::to_string(decoder.frame_height()) +
               " is above the largest this player decodes (4096 x 4096 pixels)";
      }
      return "a sound chunk that its decoder refuses";
    case DecodeError::kReadFailed:
      if (!decoder.ended_at_chunk_boundary()) return "the data ends inside a chunk";
      if (frames == 0) return "the data ends before the first frame";
      break;
    case DecodeError::kNone:
    case DecodeError::kNewerFormatVersion:
      break;
  }
  return {};
}

std::string PngName(const std::string& dir, std::uint32_t frame) {
  char name[32];
  // The six digits are a minimum width: frame 1 gives frame_000001.png, and a number of seven
  // digits is written out in full. The longest 32-bit number has ten digits and still fits the
  // array.
  std::snprintf(name, sizeof name, "frame_%06u.png", static_cast<unsigned>(frame));
  return (std::filesystem::path(dir) / name).string();
}

// A frame file of the name PngName gives; its number, or none.
std::optional<std::uint32_t> PngNumber(const std::string& name) {
  unsigned number = 0;
  char end = 0;
  // The length of 16 is "frame_", six digits and ".png", which shuts out the longer names of
  // unfinished .part files. sscanf does not report a mismatch in literal text after its last
  // conversion, so the final letter is read with %c: a count of 2 then proves that ".pn" matched,
  // and `end` is compared with 'g'.
  if (name.size() != 16 || std::sscanf(name.c_str(), "frame_%6u.pn%c", &number, &end) != 2 ||
      end != 'g') {
    return std::nullopt;
  }
  return number;
}

// The frame files already in a folder.
std::vector<std::filesystem::path> FramesIn(const std::string& dir) {
  std::vector<std::filesystem::path> frames;
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields an empty list and no
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (PngNumber(entry.path().filename().string())) frames.push_back(entry.path());
  }
  return frames;
}

// Writes one PNG beside its final name and renames it into place when complete.
bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  const std::string temporary = path + ".part";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The last 0 before the null is the row stride and tells libpng that the rows are packed without
  // padding, so `rgb` must hold width x height x 3 bytes.
  const int written = png_image_write_to_file(&image, temporary.c_str(), 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  // The rename replaces a picture of the same name in one step, so until then the old one stays as
  // it was. If the write or the rename fails, the partial file is removed.
  if (written != 0 && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

// A progress line on a terminal for files that take a while; each redraw clears the line.
class Progress {
 public:
  Progress(const std::string& shown_path, std::uint32_t total, bool quiet)
      : shown_path_(shown_path), total_(total), start_(Clock::now()), last_(start_) {
    on_terminal_ = !quiet && isatty(STDERR_FILENO) != 0;
  }
  void Frame(std::uint32_t frames) {
    if (!on_terminal_) return;
    const auto now = Clock::now();
    // Nothing is drawn in the first second, and after that at most five times a second. A clip
    // that decodes in 0.8 s shows no progress line.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    std::fprintf(stderr, "\r\033[Kvlm: decoding %s: frame %u", shown_path_.c_str(),
                 static_cast<unsigned>(frames));
    // A total of 0 means that the frame count is not known, so the line shows the current frame
    // alone.
    if (total_ != 0) std::fprintf(stderr, " of %u", static_cast<unsigned>(total_));
    std::fflush(stderr);
    shown_ = true;
  }
  void Finish() {
    // The line is cleared only if one was drawn, so a redirected error stream gets no escape
    // codes.
    if (shown_) std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::string shown_path_;
  std::uint32_t total_;
  // Members are initialised in the order they are declared, and last_ copies start_, so start_
  // must stay first.
  Clock::time_point start_;
  Clock::time_point last_;
  bool on_terminal_ = false;
  bool shown_ = false;
};

struct Summary {
  std::uint32_t frames = 0;
  // The size of the last frame written; both sides stay 0 when none was.
  int width = 0;
  int height = 0;
  float frame_rate = 0.0f;
  std::uint64_t sound_samples = 0;
  std::int32_t sample_rate = 0;
  std::uint64_t sound_skipped = 0;    // samples of streams without a playable rate
  std::uint64_t sound_resampled = 0;  // samples of streams at another rate than the output's
  std::uint32_t png_files = 0;
  bool complete = false;
  std::string stop;  // what ended the decoding
};

void PrintSummary(const Summary& s, const DecodeOptions& options, std::ostream& out) {
  // The length of the written frames, not of the clip: 45 frames at 30 per second give 1.50 s.
  // Without a usable rate it is 0, which avoids a division by zero.
  const double seconds =
      s.frame_rate > 0.0f ? static_cast<double>(s.frames) / static_cast<double>(s.frame_rate) : 0;
  if (options.json) {
    JsonObject json;
    json.Number("frames", s.frames)
        .Number("width", s.width)
        .Number("height", s.height)
        .Number("frame_rate", static_cast<double>(s.frame_rate))
        .Number("duration", seconds)
        .Number("sound_samples", s.sound_samples)
        .Number("sample_rate", s.sample_rate)
        .Number("sound_skipped", s.sound_skipped)
        .Number("sound_resampled", s.sound_resampled)
        .Bool("complete", s.complete)
        .String("stop", s.stop);
    out << json.Text() << '\n';
    return;
  }
  // Inside a frame checksum listing the summary is a comment line.
  if (options.framecrc) out << "# ";
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.2f", seconds);
  out << "decoded " << s.frames << (s.frames == 1 ? " frame" : " frames");
  if (s.width > 0) out << " of " << s.width << 'x' << s.height;
  out << ", " << duration << " s";
  out << "; " << s.sound_samples << " sound samples";
  if (s.sample_rate > 0) out << " at " << s.sample_rate << " Hz";
  out << '\n';
  if (!options.png_dir.empty()) {
    out << (options.framecrc ? "# " : "") << "wrote " << s.png_files << " PNG "
        << (s.png_files == 1 ? "file" : "files") << " into " << ForTerminal(options.png_dir)
        << '\n';
  }
}

// The outputs of one run, each written beside its final name until the run has made it whole.
struct Outputs {
  // The sink is built on the WAV writer, which is built on the descriptor of `wav_target`; `avi`
  // likewise uses the stream of `avi_target`. Members are destroyed in reverse order, so the
  // targets must stay declared before what uses them.
  OutputTarget rgb;
  OutputTarget wav_target;
  OutputTarget avi_target;
  std::unique_ptr<WavFileWaveOut> wav_file;
  std::unique_ptr<WavSink> wav;
  AviOutput avi;
};

// Refuses outputs that are an input or share standard output; "" when they are fine.
std::string CheckOutputs(const DecodeOptions& o) {
  const std::string* paths[] = {&o.rgb_path, &o.wav_path, &o.avi_path};
  // Counts the outputs that would share standard output. The listing of --framecrc takes one place
  // there without having a path.
  int on_stdout = o.framecrc ? 1 : 0;
  const std::optional<FileIdentity> input = IdentityOf(o.path());
  for (const std::string* path : paths) {
    if (path->empty()) continue;
    if (*path == "-") ++on_stdout;
    const std::optional<FileIdentity> output =
        *path == "-" ? std::optional<FileIdentity>() : IdentityOf(*path);
    // Device and inode are compared, not the text of the paths, so the input is also recognised
    // under another spelling, through a link or as a hard link.
    if (input && output && *input == *output) {
      return ForTerminal(*path) + " is the input; give another output";
    }
  }
  if (input && o.path() != "-") {
    struct stat out_status {};
    // Catches the input reached through a shell redirection, where no path names it: the
    // descriptor itself is asked for its identity.
    if (on_stdout > 0 && fstat(STDOUT_FILENO, &out_status) == 0 &&
        FileIdentity{out_status.st_dev, out_status.st_ino} == *input) {
      return "standard output is the input; give another output";
    }
  }
  if (on_stdout > 1) return "only one output can go to standard output (- or --framecrc)";
  // A terminal is turned down here as a usage error. A pipe passes this check and is refused in
  // RunDecode, once the opened target says that it cannot seek.
  if (o.avi_path == "-" && isatty(STDOUT_FILENO)) return "--avi -: standard output is a terminal";
  return {};
}

}  // namespace

// Runs in fixed stages: check the options, open the input, open the outputs, decode, settle the
// status, then commit or abandon each output. Up to the decoding a failure returns at once; after
// it, problems are gathered in `status` so that every output still gets its ending and the summary
// is printed.
int RunDecode(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  DecodeOptions options;
  OptionParser parser = MakeParser(options);
  if (const std::optional<int> stop = parser.Handle(args, out, err)) return *stop;
  if (const std::string refused = CheckOutputs(options); !refused.empty()) {
    err << "vlm decode: " << refused << '\n';
    return kExitUsage;
  }
  const std::string shown_path = ForTerminal(InputName(options.path()));
  // --framecrc is left out on purpose: its listing also fills standard output, but the text
  // summary can join it there as comment lines.
  const bool stdout_has_data =
      options.rgb_path == "-" || options.wav_path == "-" || options.avi_path == "-";
  std::ostream& report = stdout_has_data ? err : out;

  // The input is opened first: an output is made only for a file that opens.
  SoundOutput sound;
  MemoryPaletteScreen screen;  // the desktop's true-colour screen, in memory
  screen.SetMode(32, false);
  ManualClock clock;  // never really waits
  // The decoder works through the three objects above, so they are declared first and destroyed
  // after it.
  MediaDecoder decoder(PlaybackPorts{screen, sound, clock});
  if (const int status = OpenClip(decoder, options.path(), options.quiet, err); status != kExitOk) {
    return status;
  }

  // The outputs, before anything is decoded, so a bad path costs nothing.
  Outputs outputs;
  std::string output_error;
  if (!options.rgb_path.empty() && !outputs.rgb.Open(options.rgb_path, output_error)) {
    err << "vlm: " << ForTerminal(output_error) << '\n';
    return kExitCannotWrite;
  }
  std::set<std::uint32_t> stale_frames;
  if (!options.png_dir.empty()) {
    std::error_code ignored;
    // The error is not looked at because the next check decides: it accepts a folder that was
    // there already and catches one that could not be made.
    std::filesystem::create_directories(options.png_dir, ignored);
    if (!std::filesystem::is_directory(options.png_dir)) {
      err << "vlm: cannot make the folder " << ForTerminal(options.png_dir) << '\n';
      return kExitCannotWrite;
    }
    const std::vector<std::filesystem::path> existing = FramesIn(options.png_dir);
    if (!existing.empty() && !options.force) {
      err << "vlm: " << ForTerminal(options.png_dir) << " holds " << existing.size()
          << " frame files already; give --force to replace them, or another folder\n";
      return kExitCannotWrite;
    }
    // Remembers which frames were there before. Each number written again leaves the set, and the
    // rest are deleted at the end: with 100 old frames and 60 new ones from frame 1, numbers 61 to
    // 100 go. The optional can be dereferenced because FramesIn returns only names that PngNumber
    // accepts.
    for (const auto& file : existing) stale_frames.insert(*PngNumber(file.filename().string()));
  }
  if (!options.wav_path.empty()) {
    if (!outputs.wav_target.Open(options.wav_path, output_error)) {
      err << "vlm: " << ForTerminal(output_error) << '\n';
      return kExitCannotWrite;
    }
    outputs.wav_file = std::make_unique<WavFileWaveOut>(outputs.wav_target.fd());
    outputs.wav = std::make_unique<WavSink>(*outputs.wav_file);
    sound.AddSink(*outputs.wav);
  }
  if (!options.avi_path.empty()) {
    if (!outputs.avi_target.Open(options.avi_path, output_error)) {
      err << "vlm: " << ForTerminal(output_error) << '\n';
      return kExitCannotWrite;
    }
    if (!outputs.avi_target.seekable()) {
      err << "vlm: " << ForTerminal(options.avi_path)
          << ": an AVI is finished by writing its sizes and indexes back at the start, which "
             "needs a file; give a file name, or take --rgb - and --wav\n";
      return kExitCannotWrite;
    }
    const MediaInfo& info = decoder.media_info();
    outputs.avi.Attach(outputs.avi_target.stream(),
                       {info.title, info.author, info.copyright, FormatCreationDate(info)});
    sound.AddSink(outputs.avi);
  }
  // With sound or a summary alone there is no use for colours, so the conversion of each frame is
  // skipped.
  const bool wants_pixels = !options.rgb_path.empty() || !options.png_dir.empty() ||
                            !options.avi_path.empty() || options.framecrc;
  const auto start = static_cast<std::uint32_t>(options.start);
  const auto frame_limit = static_cast<std::uint32_t>(options.frame_limit);
  // Sound reaches the outputs from the frame before the first one written.
  sound.SetPassing(start <= 1);

  // Sound as at normal speed, so that it is decoded (and its failures count) whether or not it
  // is kept; frames come as fast as they decode, with no B frame dropped.
  decoder.SetAudioRequested(true);
  decoder.SetSpeedFactor(0.0f);

  Summary summary;
  // `shown` counts all visible frames, also those before --start, while summary.frames counts the
  // written ones. With --start 10 --frames 5 the run ends with `shown` at 14 and summary.frames at
  // 5. File names and checksum lines use `shown`, so a frame keeps its number whatever the start.
  std::uint32_t shown = 0;         // frames of the clip so far, counted from 1
  std::uint32_t empty_frames = 0;  // frames of a stream with a side of 0
  std::vector<std::uint8_t> rgb;
  Progress progress(shown_path, decoder.media_info().frame_count, options.quiet);
  std::FILE* rgb_stream = options.rgb_path.empty() ? nullptr : outputs.rgb.stream();
  // A target without a stream counts as failed from the beginning, which ends the loop at the
  // first frame that would be written.
  bool rgb_failed = options.rgb_path.empty() ? false : rgb_stream == nullptr;
  bool png_failed = false;
  DecodeError error = DecodeError::kNone;
  const auto warn = [&](const std::string& text) {
    if (!options.quiet) err << "vlm: warning: " << shown_path << ": " << text << '\n';
  };
  for (;;) {
    const DecodeResult result = decoder.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) break;
    if (result == DecodeResult::kAudioHeader) {
      const std::int32_t rate = decoder.sample_rate();
      // The new rate has to be known before the chunks of this stream arrive. If the first sound
      // had 22050 Hz, a later header with 11025 Hz brings the resampling warning, and one that
      // repeats 22050 Hz brings none.
      sound.SetStreamRate(rate);
      if (rate <= 0) {
        warn("an audio stream after frame " + std::to_string(shown) +
             " has no playable sample rate; its sound is skipped");
      } else if (sound.output_rate() > 0 && rate != sound.output_rate()) {
        warn("the sound changes to " + std::to_string(rate) + " Hz after frame " +
             std::to_string(shown) + "; it is resampled to " + std::to_string(sound.output_rate()) +
             " Hz, the rate of the first sound");
      }
      continue;
    }
    if (result == DecodeResult::kAudioChunk) {
      if (decoder.sample_rate() <= 0) {
        summary.sound_skipped += static_cast<std::uint64_t>(decoder.samples_per_chunk());
      }
      continue;
    }
    // A result without a picture to show is passed over and does not take a frame number.
    if (result != DecodeResult::kFrameReady || decoder.output_frame() == nullptr) continue;

    // The size is read again for each frame, and the buffer below follows it, because a file
    // header inside the data can start a stream of another size.
    const int width = decoder.frame_width();
    const int height = decoder.frame_height();
    if (width <= 0 || height <= 0) {
      ++empty_frames;  // a stream of no pixels has nothing to show
      continue;
    }
    ++shown;
    // With --start 10 this turns the sound on at frame 9, so sound chunks stored between frames 9
    // and 10 are kept. With --start 1 the test cannot be true, as `shown` is at least 1 here; that
    // case was switched on before the loop.
    if (shown + 1 == start) sound.SetPassing(true);
    if (shown < start) continue;
    ++summary.frames;
    summary.width = width;
    summary.height = height;
    if (wants_pixels) {
      rgb.resize(RgbFrameSize(width, height));
      // Three bytes make a pixel: a 320 x 240 frame has 230,400 bytes and 76,800 pixels. The table
      // is built from the current palette for each frame, so a palette change takes effect at
      // once.
      const std::size_t pixels = rgb.size() / 3;
      ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, rgb);
    }
    if (rgb_stream != nullptr && std::fwrite(rgb.data(), 1, rgb.size(), rgb_stream) != rgb.size()) {
      rgb_failed = true;
    }
    if (!options.avi_path.empty()) {
      outputs.avi.Frame(width, height, AviRateOf(decoder.frame_rate_code()), rgb);
    }
    if (!options.png_dir.empty()) {
      if (WritePng(PngName(options.png_dir, shown), width, height, rgb)) {
        ++summary.png_files;
        stale_frames.erase(shown);
      } else {
        png_failed = true;
      }
    }
    if (options.framecrc) {
      // Each checksum starts from 0 and covers one frame alone, so a frame gives the same value
      // whichever frame the listing starts at.
      const uLong crc = crc32(0L, rgb.data(), static_cast<uInt>(rgb.size()));
      char line[64];
      std::snprintf(line, sizeof line, "frame %u %dx%d crc32=%08lx\n", static_cast<unsigned>(shown),
                    width, height, crc);
      out << line;
    }
    // Tested after all outputs have had this frame. A failing AVI does not end the loop; its
    // problem comes out of Finish below.
    if (rgb_failed || png_failed) break;
    progress.Frame(shown);
    // The check follows the writing, so exactly N frames are written and no chunk is requested
    // after the Nth, sound included.
    if (frame_limit != 0 && summary.frames >= frame_limit) break;
  }
  // The progress line has to go before any message below is printed, or the two would share a
  // line.
  progress.Finish();

  decoder.SwitchAudioOff();  // closes the sound device
  // The sample counts are read only after this call, when the decoder has closed its sound and
  // nothing more can be added.
  sound.Finish();
  summary.frame_rate = decoder.frame_rate();
  // If no sound set an output rate, the rate of the decoder's stream is reported, and it is also
  // the one given to the WAV below.
  summary.sample_rate = sound.output_rate() > 0 ? sound.output_rate() : decoder.sample_rate();
  summary.sound_samples = sound.samples_out();
  summary.sound_resampled = sound.samples_converted();

  int status = kExitOk;
  if (error == DecodeError::kNone) {
    summary.stop = "frame limit";
    // Has to come before StopReason, which would explain such a file only as data that ends before
    // the first frame.
    summary.complete = true;
  } else if (empty_frames > 0 && shown == 0) {
    // A stream of no pixels shows no pictures: the file is damaged, however it ends.
    const std::string reason = "the video stream has a picture size of " +
                               std::to_string(decoder.frame_width()) + "x" +
                               std::to_string(decoder.frame_height());
    err << "vlm: " << shown_path << ": " << reason << ": its " << empty_frames
        << (empty_frames == 1 ? " frame shows" : " frames show") << " nothing\n";
    summary.stop = reason;
    status = kExitDecodeFailed;
  } else if (const std::string reason = StopReason(decoder, error, shown); !reason.empty()) {
    err << "vlm: " << shown_path << ": " << reason << " (after " << shown
        << (shown == 1 ? " frame)\n" : " frames)\n");
    summary.stop = reason;
    // The text is compared because the error code alone cannot tell a real shortage of memory,
    // status 71, from a refused picture or sound, status 1. The wording must stay the same as in
    // StopReason.
    status = reason == "out of memory" ? kExitNoMemory : kExitDecodeFailed;
  } else {
    summary.stop = "end of data";
    summary.complete = true;
  }
  if (empty_frames > 0 && shown > 0) {
    warn(std::to_string(empty_frames) + (empty_frames == 1 ? " frame" : " frames") +
         " of a video stream with a picture size of 0 show nothing");
  }
  if (sound.conversion_failed()) {
    err << "vlm: " << shown_path << ": the sound could not be resampled\n";
    // An earlier failure keeps its status here and in the steps below, so the exit status names
    // the first problem. The lack of memory set here also makes `keep` false, and no output is
    // committed.
    if (status == kExitOk) status = kExitNoMemory;
  }

  // Each output that is whole takes its final name; one that failed leaves the old file alone.
  // Out of memory leaves none.
  const bool keep = status != kExitNoMemory;
  // A whole output is committed even when the input was damaged, so what was decoded is kept. If
  // it is not whole, or the commit fails, it is abandoned and a status that was still 0 becomes
  // 73. Without `keep` it is abandoned with no commit message and the status stays 71.
  const auto finish = [&](OutputTarget& target, bool whole, const std::string& problem) {
    std::string commit_error;
    if (!problem.empty()) {
      err << "vlm: " << ForTerminal(target.path()) << ": " << problem << '\n';
    }
    if (whole && keep && target.Commit(commit_error)) return;
    if (whole && keep) err << "vlm: " << ForTerminal(commit_error) << '\n';
    target.Abandon();
    if (status == kExitOk && keep) status = kExitCannotWrite;
  };
  if (!options.rgb_path.empty()) {
    finish(outputs.rgb, !rgb_failed, rgb_failed ? "cannot be written: " + SystemReason() : "");
  }
  if (outputs.wav) {
    // The WAV has to be finished before its target is committed. The message for a failure sets
    // the samples that reached the file against those the sink was given.
    const bool whole = outputs.wav->Finish(summary.sample_rate);
    std::string problem;
    if (!whole) {
      problem = std::string("cannot be written: ") + std::strerror(outputs.wav_file->error()) +
                " (" + std::to_string(outputs.wav_file->total_samples()) + " of " +
                std::to_string(outputs.wav->samples_given()) + " sound samples reached the file)";
    }
    finish(outputs.wav_target, whole, problem);
  }
  if (!options.avi_path.empty()) {
    const AviOutput::Ending ending = outputs.avi.Finish();
    // An AVI that ended early is still whole: everything before the end is in it.
    finish(outputs.avi_target, !ending.write_failed, ending.problem);
    // The two parts of the ending count separately: a problem without a failed write leaves the
    // file in place under its final name, yet the run still reports status 73.
    if (!ending.problem.empty() && status == kExitOk) status = kExitCannotWrite;
  }
  if (png_failed) {
    // The loop ended in the same pass as the failure, so `shown` is still the number of the
    // picture that could not be written.
    err << "vlm: cannot write " << ForTerminal(PngName(options.png_dir, shown)) << '\n';
    if (status == kExitOk) status = kExitCannotWrite;
  } else if (options.force && keep) {
    // The folder holds this clip's frames only.
    for (const std::uint32_t number : stale_frames) {
      // Goes through the numbers not written in this run, including those before --start. The set
      // is empty without --png. After a failed picture or a lack of memory this step is skipped,
      // and the old frames stay.
      std::remove(PngName(options.png_dir, number).c_str());
    }
  }
  // --quiet also drops the JSON summary. With --framecrc the summary goes to standard output even
  // when `report` is the error stream.
  if (!options.quiet) PrintSummary(summary, options, options.framecrc ? out : report);
  return status;
}

}  // namespace velmora::vlm
