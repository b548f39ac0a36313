#include <charconv>
#include <memory>
#include <string>
#include <utility>

#include "container/file_media_source.h"
#include "container/media_info_completion.h"
#include "container/media_input.h"
#include "container/probe.h"
#include "container/scan.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/properties.h"
#include "tools/vlm/text_output.h"

namespace velmora::vlm {
namespace {

void PrintText(const PropertiesFields& fields, std::ostream& out) {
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
    line.resize(15, ' ');
    out << line << ForTerminal(value) << '\n';
  }
}

std::string JsonNumber(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The same fields as the text form, numbers as numbers; the keys are stable.
void PrintJson(const MediaInfo& info, const PropertiesFields& fields, std::ostream& out) {
  const std::string created = fields.created.empty() ? "null" : JsonString(fields.created);
  out << "{\"file_name\":" << JsonString(info.file_name)                                       //
      << ",\"file_type\":" << JsonString(fields.file_type)                                     //
      << ",\"format_version\":" << static_cast<unsigned>(info.format_version)                  //
      << ",\"required_version\":" << static_cast<unsigned>(info.required_version)              //
      << ",\"file_size\":" << info.file_size                                                   //
      << ",\"duration\":" << info.duration                                                     //
      << ",\"width\":" << info.width << ",\"height\":" << info.height                          //
      << ",\"frame_count\":" << info.frame_count                                               //
      << ",\"frame_rate\":" << JsonNumber(info.frame_rate)                                     //
      << ",\"audio_channels\":" << info.audio_channels                                         //
      << ",\"sample_rate\":" << info.sample_rate                                               //
      << ",\"audio_format\":" << JsonString(fields.audio_format)                               //
      << ",\"colour_depth\":" << info.colour_depth                                             //
      << ",\"title\":" << JsonString(info.title) << ",\"author\":" << JsonString(info.author)  //
      << ",\"created\":" << created                                                            //
      << ",\"copyright\":" << JsonString(info.copyright)                                       //
      << ",\"rating\":" << JsonString(info.rating) << "}\n";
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
  std::string_view path;
  bool json = false;
  for (const std::string_view arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (path.empty() && !arg.starts_with("-")) {
      path = arg;
    } else {
      return UsageError(*FindCommand("info"), err);
    }
  }
  if (path.empty()) return UsageError(*FindCommand("info"), err);
  const std::string shown_path = ForTerminal(path);

  auto file = std::make_unique<FileMediaSource>();
  if (!file->Open(std::string(path))) {
    err << "vlm: " << shown_path << ": " << kMessageCannotOpen << '\n';
    return kExitCannotOpen;
  }
  const HeaderCheck check = ProbeFile(*file);
  if (const std::string refusal = RefusalMessage(check); !refusal.empty()) {
    err << "vlm: " << shown_path << ": " << refusal << '\n';
    return ExitStatusOf(check);
  }
  if (check == HeaderNewerFormat) {
    err << "vlm: warning: " << shown_path << ": " << kMessageNewerFormatStart << kMakerWebAddress
        << ". It is shown as the newest format this player knows.\n";
  }

  MediaInput input;
  input.source = std::move(file);
  MediaInfo info;
  ScanFile(input, info);  // the probe has passed, so the scan finds the header
  CompleteMediaInfo(info, path, input.metadata);

  const PropertiesFields fields = FormatProperties(info);
  if (json) {
    PrintJson(info, fields, out);
  } else {
    PrintText(fields, out);
  }
  return kExitOk;
}

}  // namespace velmora::vlm
