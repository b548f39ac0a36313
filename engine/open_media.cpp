/*
 * Opens a media file in two stages: checks that leave the decoder untouched, then the steps that
 * replace its current file and prepare the new one. OpenMediaFile only turns a path into a source
 * and passes it on to OpenMediaSource, which owns it until Attach takes it over. Each early return
 * destroys whatever has not been handed over.
 */
#include "engine/open_media.h"

#include <new>
#include <string>
#include <utility>

#include "container/file_media_source.h"
#include "container/media_info_completion.h"
#include "container/probe.h"

namespace velmora {

int MessageIdOfOpen(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::kOpened:
    case OpenOutcome::kDeclined:
      return 0;
    case OpenOutcome::kCannotOpen:
      return kMessageCannotOpenFile;
    case OpenOutcome::kNeedsNewerPlayer:
      return kMessageNeedsNewerPlayer;
    case OpenOutcome::kObsoleteFormat:
      return kMessageObsoleteFormat;
    case OpenOutcome::kOutOfMemory:
      return kMessageInsufficientMemory;
    case OpenOutcome::kInvalidFile:
      // Shares the return below the switch, which also covers a value outside the enumerators.
      break;
  }
  return kMessageInvalidFile;
}

OpenOutcome OpenMediaFile(MediaDecoder& decoder, std::string_view path,
                          const ConfirmNewerFormat& confirm_newer) {
  std::unique_ptr<FileMediaSource> file(new (std::nothrow) FileMediaSource);
  if (!file) return OpenOutcome::kOutOfMemory;
  if (!file->Open(std::string(path))) return OpenOutcome::kCannotOpen;
  return OpenMediaSource(decoder, std::move(file), path, confirm_newer);
}

OpenOutcome OpenMediaSource(MediaDecoder& decoder, std::unique_ptr<MediaSource> source,
                            std::string_view path, const ConfirmNewerFormat& confirm_newer) {
  if (!source) return OpenOutcome::kCannotOpen;
  switch (ProbeFile(*source)) {
    case HeaderPlayable:
      break;
    case HeaderNewerFormat:
      // Without a callback a newer format is opened unasked.
      if (confirm_newer && !confirm_newer(FileNameOfPath(path))) return OpenOutcome::kDeclined;
      break;
    case HeaderNeedsNewerPlayer:
      return OpenOutcome::kNeedsNewerPlayer;
    case HeaderObsoleteFormat:
      return OpenOutcome::kObsoleteFormat;
    case HeaderInvalid:
      return OpenOutcome::kInvalidFile;
  }

  // Everything the new file needs is made before the previous file is let go.
  std::unique_ptr<VideoPalette> palette = decoder.CreatePalette();
  std::unique_ptr<AudioOutput> audio_output = decoder.CreateAudioOutput();
  if (!palette || !audio_output) return OpenOutcome::kOutOfMemory;
  // From here on the previous file is gone, whatever the result.
  if (decoder.Attach(std::move(source), std::move(palette), std::move(audio_output)) !=
      DecodeError::kNone) {
    return OpenOutcome::kOutOfMemory;
  }

  MediaInfo info;
  // Must come after Attach, which clears the metadata table, and before CompleteMediaInfo, which
  // is given that table.
  decoder.ScanFile(info);  // the probe has passed, so the scan finds the header
  CompleteMediaInfo(info, path, decoder.metadata());
  // Finding no picture is no failure: the file still opens, with the source back at its start.
  decoder.RewindAndPrime();
  // Comes last because Attach marked the decoder as not open, and is_open stays false until this
  // call.
  decoder.MarkOpen(std::move(info));
  return OpenOutcome::kOpened;
}

}  // namespace velmora
