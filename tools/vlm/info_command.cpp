/*
 * Opens a clip, checks whether its header can be read, and prints what is known of it as labelled
 * rows or as one JSON object. RunInfo drives it all: the probe of the header decides between a
 * refusal with its own exit status, a warning, and going on in silence. After that the stream
 * summary and the scan fill two sets of facts, which PrintText and PrintJson turn into output. The
 * stream summary has to be taken while RunInfo still holds the source, because the scan takes it
 * over.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "container/file_header.h"
#include "container/media_info_completion.h"
#include "container/media_input.h"
#include "container/probe.h"
#include "container/properties_text.h"
#include "container/scan.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/input_file.h"
#include "tools/vlm/json.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/option_parser.h"
#include "tools/vlm/stream_summary.h"
#include "tools/vlm/text_output.h"
#include "video/video_types.h"

namespace velmora::vlm {
namespace {

void PrintText(const PropertiesFields& fields, std::ostream& out) {
  // The pairs refer to the strings in fields and do not copy them, so fields must outlive the
  // table.
  const std::pair<const char*, const std::string&> rows[] = {
      {"Filename:", fields.file_name},
      {"File type:", fields.file_type},
      {"File size:", fields.file_size},
      {"Media length:", fields.media_length},
      {"Picture size:", fields.picture_size},
      {"Total frames:", fields.total_frames},
      {"Frame rate:", fields.frame_rate},
      {"Audio format:", fields.audio_format},
      {"Title:", fields.title},
      {"Author:", fields.author},
      {"Created:", fields.created},
      {"Copyright:", fields.copyright},
      {"Rating:", fields.rating},
  };
  for (const auto& [label, value] : rows) {
    std::string line = label;
    // Pads each label to 15 characters so that the values line up: "Filename:" has 9 and gets 6
    // spaces. A label longer than 15 would be cut by the same call.
    line.resize(15, ' ');
    out << line << ForTerminal(value) << '\n';
  }
}

// The same facts as the text form and more, numbers as numbers; the keys are stable, and those
// of facts `vlm decode --json` also gives are its keys.
void PrintJson(const MediaInfo& info, const PropertiesFields& fields, const StreamSummary& streams,
               std::ostream& out) {
  // The codec names and code sizes are looked up for a known version, so a file of a newer format
  // is treated as the newest known one. The format_version key still reports the file's real
  // number.
  const int version =
      info.format_version > kNewestFormatVersion ? kNewestFormatVersion : info.format_version;
  const std::int32_t rate_code =
      streams.video ? streams.video->frame_rate_code : static_cast<std::int32_t>(0);
  // Seconds the frames play: frames / (code / 5), exactly as the stream times them.
  const double duration =
      rate_code > 0 ? static_cast<double>(info.frame_count) * 5.0 / rate_code : 0.0;
  JsonObject json;
  json.String("file_name", info.file_name)
      .String("file_type", fields.file_type)
      .Number("format_version", static_cast<unsigned>(info.format_version))
      .Number("required_version", static_cast<unsigned>(info.required_version))
      .Number("file_size", info.file_size)
      .Number("duration", duration)
      .Number("width", info.width)
      .Number("height", info.height)
      .Number("frames", info.frame_count)
      .Number("frame_rate", info.frame_rate);
  if (streams.video) {
    json.String("video_codec", "VLM palette video, format version " + std::to_string(version))
        .Bool("b_frames", streams.video->stream_kind == kStreamWithBFrames);
  } else {
    json.Null("video_codec").Bool("b_frames", false);
  }
  json.Number("audio_channels", info.audio_channels).Number("sample_rate", info.sample_rate);
  const std::string coding = streams.audio ? AudioCodingName(version, *streams.audio) : "";
  // A coding that is not empty implies that streams.audio is set, which is what lets the other
  // branch dereference it. The keys are written in both branches, so a reader finds them whether
  // or not the clip has sound.
  if (coding.empty()) {
    json.Null("audio_codec").Number("audio_bits", 0).Bool("rate_doubling", false);
  } else {
    json.String("audio_codec", coding)
        .Number("audio_bits", AudioCodeBits(version, *streams.audio))
        .Bool("rate_doubling", streams.audio->rate_doubling);
  }
  json.String("audio_format", fields.audio_format)
      .Number("colour_depth", info.colour_depth)
      .String("title", info.title)
      .String("author", info.author);
  // The created key is present even without a date, as null and not as an empty string.
  if (fields.created.empty()) {
    json.Null("created");
  } else {
    json.String("created", fields.created);
  }
  json.String("copyright", info.copyright).String("rating", info.rating);
  out << json.Text() << '\n';
}

// The message of a header-check refusal, or empty for the codes that go on.
std::string RefusalMessage(HeaderCheck check) {
  switch (check) {
    case HeaderPlayable:
    case HeaderNewerFormat:
      return {};
    case HeaderNeedsNewerPlayer:
      return std::string(kMessageNeedsNewerStart) + std::string(kMakerWebAddress) +
             std::string(kMessageNeedsNewerEnd);
    case HeaderObsoleteFormat:
      return std::string(kMessageObsolete);
    case HeaderInvalid:
      break;
  }
  return std::string(kMessageInvalidFile);
}

// Must give a failing status for each code that RefusalMessage refuses, otherwise a refused file
// would end with status 0.
int ExitStatusOf(HeaderCheck check) {
  switch (check) {
    case HeaderNeedsNewerPlayer:
      return kExitNeedsNewer;
    case HeaderObsoleteFormat:
      return kExitObsolete;
    case HeaderPlayable:
    case HeaderNewerFormat:
      return kExitOk;
    case HeaderInvalid:
      break;
  }
  return kExitInvalidFile;
}

}  // namespace

int RunInfo(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> operands;
  bool json = false;
  bool quiet = false;
  OptionParser parser("info", "FILE [--json]",
                      "what the player knows of a file, as its Properties show it");
  parser.Operands(operands, 1, 1);
  parser.Flag("--json", "", "one JSON object, with the codings of the streams", json);
  parser.Flag("--quiet", "-q", "no warnings: errors only", quiet);
  parser.Epilogue(
      "FILE may be - for standard input.\n"
      "\n"
      "Exit status: 0 done; 1 not a file of this format; 2 the file needs a newer player; 3 the\n"
      "format is no longer supported; 64 bad command line; 66 the file cannot be opened.\n");
  if (const std::optional<int> stop = parser.Handle(args, out, err)) return *stop;
  const std::string& path = operands.front();
  const std::string shown_path = ForTerminal(InputName(path));

  std::string open_error;
  int open_status = kExitOk;
  std::unique_ptr<MediaSource> file = OpenInput(path, open_error, open_status);
  // OpenInput has set both the text and the status by now, and the status is passed on unchanged
  // as the exit status.
  if (!file) {
    err << "vlm: " << shown_path << ": " << open_error << '\n';
    return open_status;
  }
  const HeaderCheck check = ProbeFile(*file);
  // Handled ahead of the general refusals so that the message can give the version the file asks
  // for. NeedsNewerReason reads that from the source again.
  if (check == HeaderNeedsNewerPlayer) {
    err << "vlm: " << shown_path << ": " << NeedsNewerReason(*file) << '\n';
    return kExitNeedsNewer;
  }
  if (const std::string refusal = RefusalMessage(check); !refusal.empty()) {
    err << "vlm: " << shown_path << ": " << refusal << '\n';
    return ExitStatusOf(check);
  }
  // A newer format is no refusal: the facts are still printed after the warning, and --quiet drops
  // only the warning.
  if (check == HeaderNewerFormat && !quiet) {
    err << "vlm: warning: " << shown_path << ": " << kMessageNewerFormatStart << kMakerWebAddress
        << ". It is shown as the newest format this player knows.\n";
  }

  // Needs the source before it is moved into input below, as file is null from then on.
  const StreamSummary streams = SummarizeStreams(*file);
  MediaInput input;
  input.source = std::move(file);
  MediaInfo info;
  ScanFile(input, info);  // the probe has passed, so the scan finds the header
  // Works on what the scan has stored in info and input.metadata, so it has to follow ScanFile,
  // and FormatProperties has to follow it to see the completed values.
  CompleteMediaInfo(info, path == "-" ? "-" : std::string_view(path), input.metadata);

  const PropertiesFields fields = FormatProperties(info);
  if (json) {
    PrintJson(info, fields, streams, out);
  } else {
    PrintText(fields, out);
  }
  return kExitOk;
}

}  // namespace velmora::vlm
