// vlm decode: a whole file through the player's own decoding context, with the screen replaced
// by files of pictures and the sound device by a WAV file.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "tools/vlm/avi_output.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/output_file.h"
#include "tools/vlm/sound_output.h"
#include "tools/vlm/text_output.h"
#include "video/video_types.h"

namespace velmora::vlm {
namespace {

// Exit statuses beyond the shared ones.
constexpr int kExitDecodeFailed = kExitInvalidFile;  // the file broke off in the middle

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
      if (!decoder.stopped_on_refusal()) return "out of memory";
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
  std::uint64_t sound_skipped = 0;    // samples of streams without a playable rate
  std::uint64_t sound_resampled = 0;  // samples of streams at another rate than the output's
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
        << ",\"sound_skipped\":" << s.sound_skipped << ",\"sound_resampled\":" << s.sound_resampled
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
  SoundOutput sound;
  std::unique_ptr<WavFileWaveOut> wav_file;
  std::unique_ptr<WavSink> wav;
  if (!options.wav_path.empty()) {
    OutputFile probe;
    if (!probe.Open(options.wav_path) || !probe.Close()) {
      err << "vlm: cannot write " << ForTerminal(options.wav_path) << '\n';
      return kExitCannotWrite;
    }
    wav_file = std::make_unique<WavFileWaveOut>(options.wav_path);
    wav = std::make_unique<WavSink>(*wav_file);
    sound.AddSink(*wav);
  }
  AviOutput avi;
  if (!options.avi_path.empty()) {
    if (!avi.Create(options.avi_path)) {
      err << "vlm: cannot write " << ForTerminal(options.avi_path) << '\n';
      return kExitCannotWrite;
    }
    sound.AddSink(avi);
  }
  const bool wants_pixels = !options.rgb_path.empty() || !options.png_dir.empty() ||
                            !options.avi_path.empty() || options.framecrc;

  // The desktop's true-colour screen, in memory; a clock that never really waits.
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, sound, clock});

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
  std::uint32_t empty_frames = 0;  // frames of a stream with a side of 0
  std::vector<std::uint8_t> rgb;
  Progress progress(shown_path, decoder.media_info().frame_count);
  bool write_failed = false;
  DecodeError error = DecodeError::kNone;
  for (;;) {
    const DecodeResult result = decoder.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) break;
    if (result == DecodeResult::kAudioHeader) {
      const std::int32_t rate = decoder.sample_rate();
      sound.SetStreamRate(rate);
      if (rate <= 0) {
        err << "vlm: warning: " << shown_path << ": an audio stream after frame " << summary.frames
            << " has no playable sample rate; its sound is skipped\n";
      } else if (sound.output_rate() > 0 && rate != sound.output_rate()) {
        err << "vlm: warning: " << shown_path << ": the sound changes to " << rate
            << " Hz after frame " << summary.frames << "; it is resampled to "
            << sound.output_rate() << " Hz, the rate of the first sound\n";
      }
      continue;
    }
    if (result == DecodeResult::kAudioChunk) {
      if (decoder.sample_rate() <= 0) {
        summary.sound_skipped += static_cast<std::uint64_t>(decoder.samples_per_chunk());
      }
      continue;
    }
    if (result != DecodeResult::kFrameReady || decoder.output_frame() == nullptr) continue;

    const int width = decoder.frame_width();
    const int height = decoder.frame_height();
    if (width <= 0 || height <= 0) {
      // A stream of no pixels has nothing to show.
      ++empty_frames;
      continue;
    }
    ++summary.frames;
    summary.width = width;
    summary.height = height;
    if (wants_pixels) {
      rgb.resize(RgbFrameSize(width, height));
      const std::size_t pixels = rgb.size() / 3;
      ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, rgb);
    }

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

  decoder.SwitchAudioOff();  // closes the sound device
  sound.Finish();
  summary.frame_rate = decoder.frame_rate();
  summary.sample_rate = sound.output_rate() > 0 ? sound.output_rate() : decoder.sample_rate();
  summary.sound_samples = sound.samples_out();
  summary.sound_resampled = sound.samples_converted();
  if (rgb_file.is_open() && !rgb_file.Close()) write_failed = true;
  const bool wav_ok = !wav || wav->Finish(summary.sample_rate);
  const std::string avi_problem = options.avi_path.empty() ? "" : avi.Finish();

  int status = kExitOk;
  if (write_failed) {
    err << "vlm: cannot write the decoded frames\n";
    status = kExitCannotWrite;
  } else if (error == DecodeError::kNone) {
    summary.stop = "frame limit";
    summary.complete = true;
  } else if (empty_frames > 0 && summary.frames == 0) {
    // A stream of no pixels shows no pictures: the file is damaged, however it ends.
    const std::string reason = "the video stream has a picture size of " +
                               std::to_string(decoder.frame_width()) + "x" +
                               std::to_string(decoder.frame_height());
    err << "vlm: " << shown_path << ": " << reason << ": its " << empty_frames
        << (empty_frames == 1 ? " frame shows" : " frames show") << " nothing\n";
    summary.stop = reason;
    status = kExitDecodeFailed;
  } else if (const std::string reason = StopReason(decoder, error, summary.frames);
             !reason.empty()) {
    err << "vlm: " << shown_path << ": " << reason << " (after " << summary.frames
        << (summary.frames == 1 ? " frame)\n" : " frames)\n");
    summary.stop = reason;
    status = reason == "out of memory" ? kExitNoMemory : kExitDecodeFailed;
  } else {
    summary.stop = "end of data";
    summary.complete = true;
  }
  if (empty_frames > 0 && summary.frames > 0) {
    err << "vlm: warning: " << shown_path << ": " << empty_frames
        << (empty_frames == 1 ? " frame" : " frames")
        << " of a video stream with a picture size of 0 show nothing\n";
  }
  if (sound.conversion_failed()) {
    err << "vlm: " << shown_path << ": the sound could not be resampled\n";
    if (status == kExitOk) status = kExitNoMemory;
  }
  if (!wav_ok) {
    err << "vlm: " << ForTerminal(options.wav_path)
        << ": cannot be written: " << std::strerror(wav_file->error()) << " ("
        << wav_file->total_samples() << " of " << wav->samples_given()
        << " sound samples reached the file)\n";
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
