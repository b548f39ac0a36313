// vlm decode: a whole file through the player's own decoding context, with the screen replaced
// by files of pictures and the sound device by a WAV file.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "engine/open_media.h"
#include "platform/file/wav_file_wave_out.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "tools/vlm/avi_writer.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/text_output.h"

namespace velmora::vlm {
namespace {

// Exit statuses beyond the shared ones.
constexpr int kExitDecodeFailed = kExitInvalidFile;  // the file broke off in the middle
constexpr int kExitNoMemory = 71;
constexpr int kExitCannotWrite = 73;

struct DecodeOptions {
  std::string path;
  std::string rgb_path;
  std::string png_dir;
  std::string wav_path;
  std::string avi_path;
  bool framecrc = false;
  bool json = false;
  std::optional<std::uint32_t> frame_limit;
};

bool ParseOptions(std::span<const std::string_view> args, DecodeOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--framecrc") {
      options.framecrc = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if ((arg == "--rgb" || arg == "--png" || arg == "--wav" || arg == "--avi") &&
               has_value) {
      const std::string value(args[++i]);
      if (value.empty()) return false;
      (arg == "--rgb"   ? options.rgb_path
       : arg == "--png" ? options.png_dir
       : arg == "--wav" ? options.wav_path
                        : options.avi_path) = value;
    } else if (arg == "--frames" && has_value) {
      const std::string_view value = args[++i];
      std::uint32_t count = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
      if (error != std::errc{} || end != value.data() + value.size() || count == 0) return false;
      options.frame_limit = count;
    } else if (options.path.empty() && !arg.empty() && !arg.starts_with("-")) {
      options.path = std::string(arg);
    } else {
      return false;
    }
  }
  return !options.path.empty();
}

std::string NeedsNewerMessage() {
  return std::string(kMessageNeedsNewerStart) + std::string(kMakerWebAddress) +
         std::string(kMessageNeedsNewerEnd);
}

// The message and exit status of an open that failed.
std::pair<std::string, int> OpenFailure(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::kCannotOpen:
      return {std::string(kMessageCannotOpen), kExitCannotOpen};
    case OpenOutcome::kNeedsNewerPlayer:
      return {NeedsNewerMessage(), kExitNeedsNewer};
    case OpenOutcome::kObsoleteFormat:
      return {std::string(kMessageObsolete), kExitObsolete};
    case OpenOutcome::kOutOfMemory:
      return {std::string(kMessageOutOfMemory), kExitNoMemory};
    case OpenOutcome::kOpened:
    case OpenOutcome::kDeclined:
    case OpenOutcome::kInvalidFile:
      break;
  }
  return {std::string(kMessageInvalidFile), kExitInvalidFile};
}

// Why decoding stopped, in words, for a stop that is not the clean end of the data.
std::string StopReason(const MediaDecoder& decoder, DecodeError error, std::uint32_t frames) {
  switch (error) {
    case DecodeError::kWrongMagic:
      return "a file header inside the data is not valid";
    case DecodeError::kNeedsNewerReader:
      return "a file header inside the data asks for a newer player";
    case DecodeError::kFormatVersionZero:
      return "a file header inside the data has format version 0";
    case DecodeError::kOutOfMemory:
      return "out of memory, or a chunk that its decoder refuses";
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

class OutputFile {
 public:
  bool Open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    return file_ != nullptr;
  }
  bool Write(std::span<const std::uint8_t> bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
  }
  // Closes now and says whether everything reached the file.
  bool Close() { return file_ == nullptr || std::fclose(file_.release()) == 0; }
  bool is_open() const { return file_ != nullptr; }
  std::FILE* get() const { return file_.get(); }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

// --avi: every ready frame, and through a tap on the sound device the sound that --wav writes,
// into one AVI file. The device behaves as without the tap, so the other outputs stay the same.
// The AVI keeps the picture size and frame rate of its first frame and ends before a change.
class AviOutput final : public WaveOutPort {
 public:
  explicit AviOutput(WaveOutPort& device) : device_(device) {}
  // A decoding that never got going still leaves a complete (empty) AVI.
  ~AviOutput() override {
    if (writer_) writer_->Finish();
  }
  AviOutput(const AviOutput&) = delete;
  AviOutput& operator=(const AviOutput&) = delete;

  bool Create(const std::string& path) {
    if (!file_.Open(path)) return false;
    sink_ = std::make_unique<FileAviSink>(file_.get());
    writer_ = std::make_unique<AviWriter>(*sink_);
    Note(writer_->Begin(), "", 1);
    return true;
  }
  void Frame(int width, int height, AviFrameRate rate, std::span<const std::uint8_t> rgb) {
    const std::uint32_t number = writer_->frames() + 1;
    const AviStatus status = writer_->AddFrame(width, height, rate, rgb);
    if (status != AviStatus::kFormatChanged) return Note(status, "", number);
    const std::string from =
        std::to_string(writer_->width()) + 'x' + std::to_string(writer_->height());
    const std::string to = std::to_string(width) + 'x' + std::to_string(height);
    Note(status,
         from == to ? "the frame rate changes"
                    : "the picture size changes from " + from + " to " + to,
         number);
  }
  // Finishes the file; an empty string, or why the AVI is incomplete.
  std::string Finish() {
    Note(writer_->Finish(), "", writer_->frames() + 1);
    if (!file_.Close() && problem_.empty()) problem_ = "cannot be written";
    return problem_;
  }

  bool Open(const PcmFormat& format) override {
    if (!device_.Open(format)) return false;
    feeding_ = format.bits_per_sample == 16 && format.channels == 1 &&
               writer_->SetSound(format.sample_rate) == AviStatus::kOk;
    return true;
  }
  bool Prepare(WaveHeader& header) override { return device_.Prepare(header); }
  bool Unprepare(WaveHeader& header) override { return device_.Unprepare(header); }
  bool Write(WaveHeader& header) override {
    if (!device_.Write(header)) return false;
    if (feeding_) Note(writer_->AddSound(header.data), "", writer_->frames() + 1);
    return true;
  }
  void Poll() override { device_.Poll(); }
  std::optional<std::uint32_t> PlayedSamples() override { return device_.PlayedSamples(); }
  bool Reset() override { return device_.Reset(); }
  bool Close() override {
    feeding_ = false;
    return device_.Close();
  }

 private:
  // Keeps the first thing that ended the AVI early, in words.
  void Note(AviStatus status, std::string what, std::uint32_t frame) {
    if (status == AviStatus::kOk || status == AviStatus::kStopped || !problem_.empty()) return;
    switch (status) {
      case AviStatus::kTooLarge:
        what = "the AVI is full";
        break;
      case AviStatus::kOutOfMemory:
        what = "out of memory";
        break;
      case AviStatus::kWriteFailed:
      case AviStatus::kInvalid:
        problem_ = "cannot be written";
        return;
      default:
        break;
    }
    problem_ = what + " at frame " + std::to_string(frame) + "; the AVI ends before it";
  }

  WaveOutPort& device_;
  OutputFile file_;
  std::unique_ptr<FileAviSink> sink_;
  std::unique_ptr<AviWriter> writer_;
  bool feeding_ = false;
  std::string problem_;
};

// The AVI frame rate of a stream's frame-rate code: code / 5, or 10 fps when the stream has no
// timing.
AviFrameRate AviRateOf(std::int32_t code) {
  return code > 0 ? AviFrameRate{static_cast<std::uint32_t>(code), 5} : AviFrameRate{50, 5};
}

bool WritePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const int written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return written != 0;
}

std::string PngName(const std::string& dir, std::uint32_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06u.png", static_cast<unsigned>(frame));
  return (std::filesystem::path(dir) / name).string();
}

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

// A progress line on a terminal for files that take a while.
class Progress {
 public:
  Progress(const std::string& shown_path, std::uint32_t total)
      : shown_path_(shown_path), total_(total), start_(Clock::now()), last_(start_) {
    on_terminal_ = isatty(STDERR_FILENO) != 0;
  }
  void Frame(std::uint32_t frames) {
    if (!on_terminal_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    std::fprintf(stderr, "\rvlm: decoding %s: frame %u", shown_path_.c_str(),
                 static_cast<unsigned>(frames));
    if (total_ != 0) std::fprintf(stderr, " of %u", static_cast<unsigned>(total_));
    std::fflush(stderr);
    shown_ = true;
  }
  void Finish() {
    if (shown_) std::fprintf(stderr, "\r%*s\r", 72, "");
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::string shown_path_;
  std::uint32_t total_;
  Clock::time_point start_;
  Clock::time_point last_;
  bool on_terminal_ = false;
  bool shown_ = false;
};

struct Summary {
  std::uint32_t frames = 0;
  int width = 0;
  int height = 0;
  float frame_rate = 0.0f;
  std::uint64_t sound_samples = 0;
  std::int32_t sample_rate = 0;
  bool complete = false;
  std::string stop;  // what ended the decoding
};

void PrintSummary(const Summary& s, const DecodeOptions& options, std::ostream& out) {
  const double seconds =
      s.frame_rate > 0.0f ? static_cast<double>(s.frames) / static_cast<double>(s.frame_rate) : 0;
  if (options.json) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", static_cast<double>(s.frame_rate));
    out << "{\"frames\":" << s.frames << ",\"width\":" << s.width << ",\"height\":" << s.height
        << ",\"frame_rate\":" << rate << ",\"duration\":" << FormatSeconds(seconds)
        << ",\"sound_samples\":" << s.sound_samples << ",\"sample_rate\":" << s.sample_rate
        << ",\"complete\":" << (s.complete ? "true" : "false") << ",\"stop\":" << JsonString(s.stop)
        << "}\n";
    return;
  }
  // Inside a frame checksum listing the summary is a comment line.
  if (options.framecrc) out << "# ";
  out << "decoded " << s.frames << (s.frames == 1 ? " frame" : " frames");
  if (s.width > 0) out << " of " << s.width << 'x' << s.height;
  out << ", " << FormatSeconds(seconds) << " s";
  out << "; " << s.sound_samples << " sound samples";
  if (s.sample_rate > 0) out << " at " << s.sample_rate << " Hz";
  out << '\n';
}

}  // namespace

int RunDecode(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  DecodeOptions options;
  if (!ParseOptions(args, options)) return UsageError(*FindCommand("decode"), err);
  const std::string shown_path = ForTerminal(options.path);

  // The outputs are made before anything is decoded, so a bad path costs nothing.
  OutputFile rgb_file;
  if (!options.rgb_path.empty() && !rgb_file.Open(options.rgb_path)) {
    err << "vlm: cannot write " << ForTerminal(options.rgb_path) << '\n';
    return kExitCannotWrite;
  }
  if (!options.png_dir.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(options.png_dir, ignored);
    if (!std::filesystem::is_directory(options.png_dir)) {
      err << "vlm: cannot make the directory " << ForTerminal(options.png_dir) << '\n';
      return kExitCannotWrite;
    }
  }
  if (!options.wav_path.empty()) {
    OutputFile probe;
    if (!probe.Open(options.wav_path) || !probe.Close()) {
      err << "vlm: cannot write " << ForTerminal(options.wav_path) << '\n';
      return kExitCannotWrite;
    }
  }

  // The desktop's true-colour screen, in memory; a clock that never really waits.
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);
  ManualClock clock;
  DiscardingWaveOut discarding;
  std::unique_ptr<WavFileWaveOut> wav;
  if (!options.wav_path.empty()) wav = std::make_unique<WavFileWaveOut>(options.wav_path);
  WaveOutPort& device = wav ? static_cast<WaveOutPort&>(*wav) : discarding;
  AviOutput avi(device);
  if (!options.avi_path.empty() && !avi.Create(options.avi_path)) {
    err << "vlm: cannot write " << ForTerminal(options.avi_path) << '\n';
    return kExitCannotWrite;
  }
  WaveOutPort& wave_out = options.avi_path.empty() ? device : avi;
  MediaDecoder decoder(PlaybackPorts{screen, wave_out, clock});

  const OpenOutcome outcome = OpenMediaFile(decoder, options.path, [&](std::string_view) {
    err << "vlm: warning: " << shown_path << ": " << kMessageNewerFormatStart << kMakerWebAddress
        << ". It is decoded as the newest format this player knows.\n";
    return true;
  });
  if (outcome != OpenOutcome::kOpened) {
    const auto [message, status] = OpenFailure(outcome);
    err << "vlm: " << shown_path << ": " << message << '\n';
    return status;
  }

  // Sound as at normal speed, so that it is decoded (and its failures count) whether or not it
  // is kept; frames come as fast as they decode, with no B frame dropped.
  decoder.SetAudioRequested(true);
  decoder.SetSpeedFactor(0.0f);

  Summary summary;
  std::uint64_t sound_expected = 0;  // samples of the audio chunks handed to the output
  std::vector<std::uint8_t> rgb;
  Progress progress(shown_path, decoder.media_info().frame_count);
  bool write_failed = false;
  DecodeError error = DecodeError::kNone;
  for (;;) {
    const DecodeResult result = decoder.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) break;
    if (result == DecodeResult::kAudioChunk) {
      sound_expected += static_cast<std::uint64_t>(decoder.samples_per_chunk());
      continue;
    }
    if (result != DecodeResult::kFrameReady || decoder.output_frame() == nullptr) continue;

    const int width = decoder.frame_width();
    const int height = decoder.frame_height();
    rgb.resize(RgbFrameSize(width, height));
    const std::size_t pixels = rgb.size() / 3;
    ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, rgb);
    ++summary.frames;
    summary.width = width;
    summary.height = height;

    if (rgb_file.is_open() && !rgb_file.Write(rgb)) write_failed = true;
    if (!options.avi_path.empty()) {
      avi.Frame(width, height, AviRateOf(decoder.frame_rate_code()), rgb);
    }
    if (!options.png_dir.empty() &&
        !WritePng(PngName(options.png_dir, summary.frames), width, height, rgb)) {
      write_failed = true;
    }
    if (options.framecrc) {
      const uLong crc = crc32(0L, rgb.data(), static_cast<uInt>(rgb.size()));
      char line[64];
      std::snprintf(line, sizeof line, "frame %u %dx%d crc32=%08lx\n",
                    static_cast<unsigned>(summary.frames), width, height, crc);
      out << line;
    }
    if (write_failed) break;
    progress.Frame(summary.frames);
    if (options.frame_limit && summary.frames >= *options.frame_limit) break;
  }
  progress.Finish();

  decoder.SwitchAudioOff();  // closes the sound device: the WAV file is complete
  if (wav && wav->total_samples() == 0) {
    // A file without sound still gets its (empty) WAV file.
    const std::int32_t rate = decoder.sample_rate() > 0 ? decoder.sample_rate() : 8000;
    if (wav->Open(PcmFormat{rate, 16, 1})) wav->Close();
  }
  summary.frame_rate = decoder.frame_rate();
  summary.sample_rate = decoder.sample_rate();
  summary.sound_samples = wav ? wav->total_samples() : discarding.total_samples();
  if (rgb_file.is_open() && !rgb_file.Close()) write_failed = true;
  const std::string avi_problem = options.avi_path.empty() ? "" : avi.Finish();

  int status = kExitOk;
  if (write_failed) {
    err << "vlm: cannot write the decoded frames\n";
    status = kExitCannotWrite;
  } else if (error == DecodeError::kNone) {
    summary.stop = "frame limit";
    summary.complete = true;
  } else if (const std::string reason = StopReason(decoder, error, summary.frames);
             !reason.empty()) {
    err << "vlm: " << shown_path << ": " << reason << " (after " << summary.frames
        << (summary.frames == 1 ? " frame)\n" : " frames)\n");
    summary.stop = reason;
    status = kExitDecodeFailed;
  } else {
    summary.stop = "end of data";
    summary.complete = true;
  }
  if (wav && summary.sound_samples < sound_expected) {
    err << "vlm: " << ForTerminal(options.wav_path) << ": only " << summary.sound_samples << " of "
        << sound_expected << " sound samples could be written\n";
    if (status == kExitOk) status = kExitCannotWrite;
  }
  if (!avi_problem.empty()) {
    err << "vlm: " << ForTerminal(options.avi_path) << ": " << avi_problem << '\n';
    if (status == kExitOk) status = kExitCannotWrite;
  }
  PrintSummary(summary, options, out);
  return status;
}

}  // namespace velmora::vlm
