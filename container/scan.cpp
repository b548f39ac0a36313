#include "container/scan.h"

#include "container/chunk_reader.h"
#include "container/file_header.h"
#include "container/stream_headers.h"

namespace velmora {
namespace {

// The pre-scan gives up after this many chunks it does not know (frames, audio, markers...).
constexpr int kMaxUnrecognisedChunks = 20;

void ClearNumbers(MediaInfo& info) {
  info.file_kind = 0;
  info.format_version = 0;
  info.required_version = 0;
  info.file_size = 0;
  info.duration = 0;
  info.frame_count = 0;
  info.width = 0;
  info.height = 0;
  info.frame_rate = 0.0f;
  info.colour_depth = 0;
  info.audio_channels = 0;
  info.sample_rate = 0;
}

struct ScanState {
  bool header_seen = false;
  bool audio_seen = false;
  int unrecognised = 0;
  std::uint8_t format_version = 0;
  std::uint8_t required_version = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float frame_rate = 0.0f;
  std::int32_t sample_rate = 0;
  std::uint32_t frame_count = 0;
};

// What handling one chunk asks of the loop.
struct ChunkOutcome {
  bool consumed = false;  // the payload was read (or the source ran out): nothing to skip
  bool stop = false;      // the scan ends after this chunk
};

class Scanner {
 public:
  explicit Scanner(MediaInput& input) : input_(input), source_(*input.source) {}

  ChunkOutcome Handle(const ChunkHeader& header) {
    ChunkOutcome outcome;
    const bool main_object = header.object_number == 0;
    switch (header.type) {
      case ChunkFileHeader:
        if (main_object) HandleFileHeader(header, outcome);
        break;
      case ChunkVideoHeader:
        if (main_object) HandleVideoHeader(header, outcome);
        break;
      case ChunkAudioHeader:
        if (main_object) HandleAudioHeader(header, outcome);
        break;
      case ChunkMetadata:
        HandleMetadata(header, outcome);
        break;
      case ChunkIgnored:
        break;
      default:
        if (main_object && ++state_.unrecognised > kMaxUnrecognisedChunks) outcome.stop = true;
        break;
    }
    return outcome;
  }

  const ScanState& state() const { return state_; }

 private:
  // Reads the payload; false (and a stop) when it cannot be read in full.
  bool ReadRequired(const ChunkHeader& header, ChunkOutcome& outcome) {
    outcome.consumed = true;
    if (ReadPayload(source_, input_.chunk_buffer, header.length, payload_) == PayloadStatus::Read) {
      return true;
    }
    outcome.stop = true;
    return false;
  }

  void HandleFileHeader(const ChunkHeader& header, ChunkOutcome& outcome) {
    if (state_.header_seen) {
      outcome.stop = true;
      return;
    }
    if (!ReadRequired(header, outcome)) return;
    const FileHeader file_header = ParseFileHeader(payload_);
    state_.format_version = file_header.format_version;
    state_.required_version = file_header.required_version;
    // A chunk without the magic is not taken as the header; the scan goes on looking.
    if (file_header.magic != kFileMagic) return;
    state_.header_seen = true;
    if (file_header.width != 0 && file_header.height != 0) {
      state_.width = file_header.width;
      state_.height = file_header.height;
    }
  }

  void HandleVideoHeader(const ChunkHeader& header, ChunkOutcome& outcome) {
    outcome.stop = true;  // the scan ends at the first video stream header
    if (!ReadRequired(header, outcome)) return;
    const VideoStreamHeader video = ParseVideoStreamHeader(payload_);
    state_.frame_rate = FrameRateOfCode(video.frame_rate_code);
    if (state_.width == 0 || state_.height == 0) {
      state_.width = video.width;
      state_.height = video.height;
    }
  }

  void HandleAudioHeader(const ChunkHeader& header, ChunkOutcome& outcome) {
    if (state_.audio_seen) {
      outcome.stop = true;
      return;
    }
    if (!ReadRequired(header, outcome)) return;
    state_.audio_seen = true;
    state_.sample_rate = ParseAudioStreamHeader(payload_).sample_rate;
  }

  // A metadata chunk that cannot be read is passed over; the scan goes on.
  void HandleMetadata(const ChunkHeader& header, ChunkOutcome& outcome) {
    const PayloadStatus status = ReadPayload(source_, input_.chunk_buffer, header.length, payload_);
    outcome.consumed = status != PayloadStatus::OutOfMemory;
    if (status != PayloadStatus::Read) return;
    MetadataRecord record;
    if (ParseMetadata(header.object_number, payload_, input_.metadata, record) &&
        header.object_number == kMetadataStatistics) {
      state_.frame_count += record.frame_count;
    }
  }

  MediaInput& input_;
  MediaSource& source_;
  ScanState state_;
  std::span<const std::uint8_t> payload_;
};

}  // namespace

bool ScanFile(MediaInput& input, MediaInfo& info) {
  if (!input.source) {
    ClearNumbers(info);
    return false;
  }
  MediaSource& source = *input.source;
  source.Rewind();
  Scanner scanner(input);
  ChunkHeader header;
  while (ReadChunkHeader(source, header)) {
    const ChunkOutcome outcome = scanner.Handle(header);
    if (outcome.stop) break;
    if (!outcome.consumed) source.Skip(header.length);  // a failed skip ends at the next read
  }
  source.Rewind();

  const ScanState& state = scanner.state();
  ClearNumbers(info);
  if (!state.header_seen) return false;
  info.format_version = state.format_version;
  info.required_version = state.required_version;
  info.file_size = source.Length();
  info.frame_count = state.frame_count;
  info.duration = MediaDuration(state.frame_count, state.frame_rate);
  info.frame_rate = state.frame_rate;
  info.colour_depth = 8;
  info.width = state.width;
  info.height = state.height;
  info.audio_channels = state.audio_seen ? 1 : 0;
  info.sample_rate = state.sample_rate;
  return true;
}

}  // namespace velmora
