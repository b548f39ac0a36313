/*
 * Opens a clip into a decoder and turns each failure into one line on the error stream and an exit
 * status. The input is opened and its header probed first; then the source is rewound and handed
 * to OpenMediaSource, whose outcome OpenFailure translates.
 */
#include "tools/vlm/clip_open.h"

#include <memory>
#include <string_view>
#include <utility>

#include "container/probe.h"
#include "engine/open_media.h"
#include "tools/vlm/commands.h"
#include "tools/vlm/input_file.h"
#include "tools/vlm/messages.h"
#include "tools/vlm/text_output.h"

namespace velmora::vlm {
namespace {

// The message and exit status of an open that failed.
std::pair<std::string, int> OpenFailure(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::kCannotOpen:
      return {std::string(kMessageCannotOpen), kExitCannotOpen};
    case OpenOutcome::kNeedsNewerPlayer:
      return {std::string(kMessageNeedsNewerStart) + std::string(kMakerWebAddress) +
                  std::string(kMessageNeedsNewerEnd),
              kExitNeedsNewer};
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

}  // namespace

int OpenClip(MediaDecoder& decoder, const std::string& path, bool quiet, std::ostream& err) {
  const std::string shown_path = ForTerminal(InputName(path));
  std::string open_error;
  int open_status = kExitOk;
  std::unique_ptr<MediaSource> source = OpenInput(path, open_error, open_status);
  if (!source) {
    err << "vlm: " << shown_path << ": " << open_error << '\n';
    return open_status;
  }
  // This check needs the source for the wording of its reason, so it has to come before the source
  // is moved away below.
  if (ProbeFile(*source) == HeaderNeedsNewerPlayer) {
    err << "vlm: " << shown_path << ": " << NeedsNewerReason(*source) << '\n';
    return kExitNeedsNewer;
  }
  // The open sequence has to see the file from its first byte, wherever the probe left the
  // position.
  source->Rewind();
  // Ownership of the source passes on here, so `source` must not be used afterwards. The callback
  // returns true with or without `quiet`, which drops the warning but does not change how the file
  // is opened.
  const OpenOutcome outcome =
      OpenMediaSource(decoder, std::move(source), InputName(path), [&](std::string_view) {
        if (!quiet) {
          err << "vlm: warning: " << shown_path << ": " << kMessageNewerFormatStart
              << kMakerWebAddress << ". It is decoded as the newest format this player knows.\n";
        }
        return true;
      });
  if (outcome != OpenOutcome::kOpened) {
    const auto [message, status] = OpenFailure(outcome);
    err << "vlm: " << shown_path << ": " << message << '\n';
    return status;
  }
  return kExitOk;
}

}  // namespace velmora::vlm
