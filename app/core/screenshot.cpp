/*
 * Writes a shown frame as a PNG, either from a picture the caller has or from a clip opened just
 * for this. TakeScreenshotAt opens the clip, seeks to the frame and passes the seeker's picture to
 * WriteScreenshot, so both uses share one conversion.
 */
#include "app/core/screenshot.h"

#include <memory>
#include <new>

#include "display/screenshot/indexed_picture.h"
#include "display/screenshot/png_file.h"
#include "engine/file_index.h"
#include "engine/open_media.h"
#include "resources/string_table.h"

namespace velmora {

bool WriteScreenshot(const ShownPicture& shown, int scale, const std::string& path,
                     std::string& error) {
  IndexedPicture picture;
  if (!PictureOfShownFrame(shown, scale, picture)) {
    error = shown.indices == nullptr ? "no frame is shown" : "not enough memory for the picture";
    return false;
  }
  return WriteIndexedPng(path, picture, error);
}

int TakeScreenshotAt(const PlaybackPorts& ports, const ScreenshotRequest& request,
                     std::string& message) {
  message.clear();
  if (request.frame == 0) {
    message = "frames count from 1";
    return 1;
  }
  // With nothrow, a shortage of memory gives null here and ends as a message and status 1, not as
  // an exception.
  const std::unique_ptr<MediaDecoder> decoder(new (std::nothrow) MediaDecoder(ports));
  const std::unique_ptr<FileIndex> index(new (std::nothrow) FileIndex());
  if (!decoder || !index) {
    message = std::string(strings::MessageText(1001));
    return 1;
  }
  // A newer format version is decoded as the newest known one, as a scripted run does.
  const OpenOutcome outcome =
      OpenMediaFile(*decoder, request.clip, [](std::string_view) { return true; });
  if (outcome != OpenOutcome::kOpened) {
    const int id = MessageIdOfOpen(outcome);
    message = id != 0 ? std::string(strings::MessageText(id)) : "cannot open the file";
    return 1;
  }
  decoder->SetAudioRequested(false);
  // Declared after the decoder and the index it works on, so it is destroyed before them.
  FrameSeeker seeker(*decoder, *index);
  seeker.SetCacheLimit(0);  // one frame is wanted: nothing to keep
  // The request counts from 1 and the seeker from 0. Frame 0 was refused above because it would
  // wrap to 4294967295 here.
  const SeekOutcome sought = seeker.SeekToFrame(request.frame - 1);
  if (sought != SeekOutcome::kDone) {
    message = "frame " + std::to_string(request.frame) + " is not in the file";
    // Frame 500 of a clip with 120 frames adds "(it has 120)"; an index without frames adds
    // nothing.
    if (index->frame_count() != 0 && sought == SeekOutcome::kNotInFile) {
      message += " (it has " + std::to_string(index->frame_count()) + ")";
    }
    return 1;
  }
  std::string error;
  if (!WriteScreenshot(seeker.shown(), request.scale, request.out, error)) {
    message = "cannot write " + request.out + ": " + error;
    return 73;
  }
  return 0;
}

}  // namespace velmora
