// vlm thumbnail: the still picture the player shows when it opens a clip, as a PNG that fits a
// box; what file managers call to show clips as pictures.
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "tools/vlm/clip_open.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/input_file.h"
#include "tools/vlm/json.h"
#include "tools/vlm/option_parser.h"
#include "tools/vlm/output_target.h"
#include "tools/vlm/text_output.h"
#include "tools/vlm/thumbnail_scaler.h"

namespace velmora::vlm {
namespace {

constexpr std::string_view kUsage = "FILE OUT.png [--size N]";
constexpr std::string_view kSummary = "the clip's first picture as a PNG that fits N x N pixels";
constexpr std::string_view kEpilogue =
    "The picture is the one the player shows when it opens the clip. A larger picture shrinks\n"
    "to fit the box, each pixel the average of the area it covers; a smaller one grows by the\n"
    "largest whole factor that fits, its pixels kept square. FILE and OUT may be - for\n"
    "standard input and output. Desktops call this through the velmora.thumbnailer file.\n"
    "\n"
    "Exit status: 0 done; 1 invalid or damaged file, or no picture at its start; 2 the file\n"
    "needs a newer player; 3 the format is no longer supported; 64 bad command line; 66 the\n"
    "file cannot be opened; 71 out of memory; 73 the output cannot be written.\n";

// The accessors index the operands unchecked, so they may be called only after the parser has
// accepted a command line with both of them.
struct ThumbnailOptions {
  std::vector<std::string> operands;
  int size = 256;
  bool json = false;
  bool quiet = false;
  const std::string& input() const { return operands[0]; }
  const std::string& output() const { return operands[1]; }
};

// The parser writes into `o` later, when it handles the arguments, so the options must outlive it.
OptionParser MakeParser(ThumbnailOptions& o) {
  OptionParser parser("thumbnail", kUsage, kSummary);
  parser.Operands(o.operands, 2, 2);
  // The help text repeats the default that `size` is initialised with; change both together.
  parser.Value("--size", "-s", "N", "the box the picture fits, N x N pixels (default 256)",
               IntIn(o.size, 1, 4096));
  parser.Flag("--json", "", "the summary as one JSON object", o.json);
  parser.Flag("--quiet", "-q", "no summary or warnings: errors only", o.quiet);
  parser.Epilogue(kEpilogue);
  return parser;
}

// "" when the output may be written, else why not.
std::string CheckOutput(const ThumbnailOptions& o) {
  if (o.output() == "-") return isatty(STDOUT_FILENO) ? "-: standard output is a terminal" : "";
  const std::optional<FileIdentity> input = IdentityOf(o.input());
  const std::optional<FileIdentity> output = IdentityOf(o.output());
  // Compares the files themselves and not their names, so another path to the clip is caught
  // before the output could replace it. If either file has no identity, the check passes.
  if (input && output && *input == *output) {
    return ForTerminal(o.output()) + " is the input; give another output";
  }
  return {};
}

// Expects tightly packed rows of 3 bytes a pixel: the row stride of 0 makes libpng work it out
// from the width. The null colour map is unused for this format. False means that libpng could not
// write the image.
bool WritePng(std::FILE* stream, PictureSize size, const std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_RGB;
  const int written = png_image_write_to_stdio(&image, stream, 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return written != 0;
}

}  // namespace

int RunThumbnail(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  ThumbnailOptions options;
  OptionParser parser = MakeParser(options);
  if (const std::optional<int> stop = parser.Handle(args, out, err)) return *stop;
  if (const std::string refused = CheckOutput(options); !refused.empty()) {
    err << "vlm thumbnail: " << refused << '\n';
    return kExitUsage;
  }

  // The desktop's true-colour screen in memory; the sound device is never opened.
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);
  DiscardingWaveOut no_sound;
  ManualClock clock;
  // The decoder is handed the screen, sound and clock, which are declared before it so that they
  // are destroyed after it.
  MediaDecoder decoder(PlaybackPorts{screen, no_sound, clock});
  // A failure returns OpenClip's status unchanged, with no message added here.
  if (const int status = OpenClip(decoder, options.input(), options.quiet, err);
      status != kExitOk) {
    return status;
  }
  const PictureSize frame{decoder.frame_width(), decoder.frame_height()};
  // No playback step is run: the frame must be there as soon as the clip is open. Checking it and
  // its sides here keeps the buffer sizes and the conversion below from working on a missing or
  // empty picture.
  if (decoder.output_frame() == nullptr || frame.width <= 0 || frame.height <= 0) {
    err << "vlm: " << ForTerminal(InputName(options.input()))
        << ": there is no picture at the start of the clip\n";
    return kExitInvalidFile;
  }

  std::vector<std::uint8_t> rgb(RgbFrameSize(frame.width, frame.height));
  // The frame holds one palette index per pixel, so its length is the RGB buffer's size divided by
  // 3.
  ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), rgb.size() / 3}, rgb);
  // With the default box, 320 x 240 shrinks to 256 x 192, while 100 x 80 grows by the factor 2 to
  // 200 x 160.
  const PictureSize fitted = ThumbnailSize(frame.width, frame.height, options.size);
  std::vector<std::uint8_t> thumbnail(RgbFrameSize(fitted.width, fitted.height));
  ScaleRgb(rgb, frame, thumbnail, fitted);

  OutputTarget target;
  std::string error;
  // The output is opened only once the thumbnail is complete, so a clip that fails to open or has
  // no picture never gets this far.
  if (!target.Open(options.output(), error)) {
    err << "vlm: " << ForTerminal(error) << '\n';
    return kExitCannotWrite;
  }
  std::FILE* stream = target.stream();
  if (stream == nullptr || !WritePng(stream, fitted, thumbnail)) {
    err << "vlm: cannot write " << ForTerminal(options.output()) << ": " << SystemReason() << '\n';
    target.Abandon();
    return kExitCannotWrite;
  }
  // Commit can still fail after all the PNG data has been written, so success is reported only
  // after it.
  if (!target.Commit(error)) {
    err << "vlm: " << ForTerminal(error) << '\n';
    return kExitCannotWrite;
  }

  if (options.quiet) return kExitOk;
  // When the PNG goes to standard output, the summary moves to the error stream so that its text
  // does not end up inside the image data.
  std::ostream& report = target.is_stdout() ? err : out;
  if (options.json) {
    JsonObject json;
    // width and height are the picture's, as in info and decode.
    json.String("output", options.output())
        .Number("width", frame.width)
        .Number("height", frame.height)
        .Number("thumbnail_width", fitted.width)
        .Number("thumbnail_height", fitted.height);
    report << json.Text() << '\n';
  } else {
    report << "wrote " << ForTerminal(options.output()) << ": " << fitted.width << 'x'
           << fitted.height << " from the first picture of " << frame.width << 'x' << frame.height
           << '\n';
  }
  return kExitOk;
}

}  // namespace velmora::vlm
