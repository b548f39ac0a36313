/*
 * Chooses the reader for an input: a spec other than "-" that LooksLikePattern accepts opens as a
 * PNG sequence, all else as Y4M, where `start_number` plays no part; `out` changes only on
 * success.
 */
#include "encoder/video_input.h"

#include "encoder/png_sequence_reader.h"
#include "encoder/y4m_reader.h"

namespace velmora::encoder {

Status OpenVideoInput(const std::string& spec, int start_number, std::unique_ptr<VideoInput>& out) {
  if (spec != "-" && LooksLikePattern(spec)) {
    std::unique_ptr<PngSequenceReader> reader;
    Status status = PngSequenceReader::Open(spec, start_number, reader);
    if (status.ok()) out = std::move(reader);
    return status;
  }
  std::unique_ptr<Y4mReader> reader;
  Status status = Y4mReader::OpenPath(spec, reader);
  if (status.ok()) out = std::move(reader);
  return status;
}

}  // namespace velmora::encoder
