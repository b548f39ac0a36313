#pragma once

#include <optional>
#include <string>

#include "container/media_source.h"
#include "container/records.h"

namespace velmora::vlm {

// The first video and audio stream headers of a file and what they say about its codings, for
// `vlm info --json`.
struct StreamSummary {
  std::optional<VideoStreamHeader> video;
  std::optional<AudioStreamHeader> audio;
};

// Walks the chunks of the source from the start (at most the first 10000) for the first stream
// headers of object 0; rewinds the source.
StreamSummary SummarizeStreams(MediaSource& source);

// The sound coding as the decoder picks it for the file's format version: "G.726 bare",
// "G.726 primed", "IMA ADPCM"; empty for a codec kind without a decoder.
std::string AudioCodingName(int format_version, const AudioStreamHeader& audio);
// Bits per coded sample: 3 for G.726 (24 kbit/s at 8000 Hz), 2-5 for IMA ADPCM.
int AudioCodeBits(int format_version, const AudioStreamHeader& audio);

}  // namespace velmora::vlm
