/*
 * Steps through a source chunk by chunk to collect its first video and audio headers, then names
 * the sound coding and its sample width from the codec kind and format version. SummarizeStreams
 * moves the source's read position and leaves it at the start. The two audio functions share
 * UsesIma, so name and width agree.
 */
#include "tools/vlm/stream_summary.h"

#include <array>

#include "container/chunk_reader.h"
#include "container/stream_headers.h"

namespace velmora::vlm {
namespace {

constexpr int kMaxChunks = 10000;
constexpr int kCodecG726 = 1;
constexpr int kCodecIma = 2;

// Below version 3 an IMA kind counts as G.726, so it gets that name and 3 bits.
bool UsesIma(int format_version, const AudioStreamHeader& audio) {
  return format_version >= 3 && audio.codec_kind == kCodecIma;
}

}  // namespace

StreamSummary SummarizeStreams(MediaSource& source) {
  StreamSummary summary;
  source.Rewind();
  std::array<std::uint8_t, 16> payload{};
  for (int chunk = 0; chunk < kMaxChunks && !(summary.video && summary.audio); ++chunk) {
    ChunkHeader header;
    if (!ReadChunkHeader(source, header)) break;
    const bool wanted =
        header.object_number == 0 && ((header.type == ChunkVideoHeader && !summary.video) ||
                                      (header.type == ChunkAudioHeader && !summary.audio));
    // A longer chunk would overrun the buffer, so it is skipped and its slot stays open for a
    // later header.
    if (wanted && header.length <= payload.size()) {
      const std::span<std::uint8_t> bytes = std::span<std::uint8_t>(payload).first(header.length);
      if (source.Read(bytes) != header.length) break;
      if (header.type == ChunkVideoHeader) {
        summary.video = ParseVideoStreamHeader(bytes);
      } else {
        summary.audio = ParseAudioStreamHeader(bytes);
      }
    } else if (source.Skip(header.length) != header.length) {
      break;
    }
  }
  source.Rewind();
  return summary;
}

std::string AudioCodingName(int format_version, const AudioStreamHeader& audio) {
  if (audio.codec_kind != kCodecG726 && audio.codec_kind != kCodecIma) return {};
  if (UsesIma(format_version, audio)) return "IMA ADPCM";
  return format_version == 2 ? "G.726 primed" : "G.726 bare";
}

int AudioCodeBits(int format_version, const AudioStreamHeader& audio) {
  if (audio.codec_kind != kCodecG726 && audio.codec_kind != kCodecIma) return 0;
  // A field of 0 gives 2 bits, 3 gives 5.
  return UsesIma(format_version, audio) ? audio.code_size_field + 2 : 3;
}

}  // namespace velmora::vlm
