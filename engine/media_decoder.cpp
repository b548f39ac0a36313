#include "engine/media_decoder.h"

#include <new>
#include <utility>

#include "container/chunk_reader.h"
#include "container/file_header.h"
#include "container/scan.h"
#include "container/stream_headers.h"

namespace velmora {
namespace {

// The chunk buffer every file starts with; larger payloads grow it.
constexpr std::uint32_t kInitialChunkBuffer = 1024;
// Chunks RewindAndPrime reads at most while looking for the first picture.
constexpr int kPrimingChunks = 30;

constexpr std::int32_t kFrameKindOfChunk(std::uint8_t type) {
  return type == ChunkKeyFrame ? 0 : (type == ChunkPFrame ? 1 : 2);
}

}  // namespace

MediaDecoder::MediaDecoder(const PlaybackPorts& ports) : ports_(ports) {}

MediaDecoder::~MediaDecoder() {
  // The video decoder must not point at a palette that is gone, even for a moment.
  video_.SetPalette(nullptr);
}

std::unique_ptr<VideoPalette> MediaDecoder::CreatePalette() const {
  return std::unique_ptr<VideoPalette>(new (std::nothrow) VideoPalette(ports_.screen));
}

std::unique_ptr<AudioOutput> MediaDecoder::CreateAudioOutput() const {
  return std::unique_ptr<AudioOutput>(new (std::nothrow)
                                          AudioOutput(ports_.wave_out, ports_.clock));
}

void MediaDecoder::ReleaseBuffers() {
  video_.Reset();
  input_.chunk_buffer.Release();
  input_.metadata.Clear();
}

DecodeError MediaDecoder::Attach(std::unique_ptr<MediaSource> source,
                                 std::unique_ptr<VideoPalette> palette,
                                 std::unique_ptr<AudioOutput> audio_output) {
  // The new objects go in before the old ones are destroyed, and the video decoder follows
  // the palette at once, so no pointer ever names a destroyed object.
  video_.SetPalette(palette.get());
  std::swap(palette_, palette);
  std::swap(audio_output_, audio_output);
  std::swap(input_.source, source);
  // The previous file's objects go here (the old audio output stops its device).
  audio_output.reset();
  palette.reset();
  source.reset();

  open_ = false;
  audio_enabled_ = false;
  audio_configured_ = false;
  frame_rate_ = 0.0f;
  frame_rate_code_ = 0;
  frame_counter_ = 0;
  drop_next_b_frame_ = false;
  last_audio_chunk_queued_ = false;
  ended_at_boundary_ = false;
  header_cut_ = false;
  refused_ = false;
  media_info_ = MediaInfo{};
  ReleaseBuffers();

  if (!input_.chunk_buffer.Ensure(kInitialChunkBuffer)) {
    // Nothing of the new file is kept either: the open has failed.
    video_.SetPalette(nullptr);
    audio_output_.reset();
    palette_.reset();
    input_.source.reset();
    return DecodeError::kOutOfMemory;
  }
  return DecodeError::kNone;
}

DecodeResult MediaDecoder::ReadChunkPayload(std::uint32_t length,
                                            std::span<const std::uint8_t>& payload,
                                            DecodeError& error) {
  switch (velmora::ReadPayload(*input_.source, input_.chunk_buffer, length, payload)) {
    case PayloadStatus::Read:
      return DecodeResult::kHandled;
    case PayloadStatus::OutOfMemory:
      // Passed over, so that decoding on from here (Next frame after the stop) reads the next
      // chunk rather than this payload as chunk headers. Its length fits in the data.
      input_.source->Skip(length);
      error = DecodeError::kOutOfMemory;
      return DecodeResult::kStop;
    case PayloadStatus::ShortRead:
      break;
  }
  error = DecodeError::kReadFailed;
  return DecodeResult::kStop;
}

DecodeResult MediaDecoder::SkipChunkPayload(std::uint32_t length, DecodeError& error) {
  if (input_.source->Skip(length) == length) return DecodeResult::kHandled;
  error = DecodeError::kReadFailed;
  return DecodeResult::kStop;
}

DecodeResult MediaDecoder::HandleEndOfData(DecodeError& error) {
  // A stream with B frames still holds one frame back: it is shown once, then the end.
  if (video_stream_kind_ == kStreamWithBFrames && !video_.flush_done() && video_.FlushHeldFrame()) {
    ++frame_counter_;
    return DecodeResult::kFrameReady;
  }
  error = DecodeError::kReadFailed;
  return DecodeResult::kStop;
}

DecodeResult MediaDecoder::DecodeNextChunk(DecodeError& error) {
  error = DecodeError::kNone;
  ended_at_boundary_ = false;
  refused_ = false;
  if (!input_.source) {
    error = DecodeError::kReadFailed;
    return DecodeResult::kStop;
  }
  MediaSource& source = *input_.source;

  const std::uint32_t chunk_start = source.Position();
  ChunkHeader header;
  if (!ReadChunkHeader(source, header)) {
    if (chunk_start != source.Length()) header_cut_ = true;
    ended_at_boundary_ = !header_cut_;
    return HandleEndOfData(error);
  }
  header_cut_ = false;

  const bool dropped = drop_next_b_frame_ && header.type == ChunkBFrame;
  if (dropped) ++frame_counter_;  // a dropped B frame still takes its place in time
  if (header.object_number != 0 || dropped) return SkipChunkPayload(header.length, error);

  switch (header.type) {
    case ChunkFileHeader:
      return HandleFileHeader(header, error);
    case ChunkVideoHeader:
      return HandleVideoHeader(header, error);
    case ChunkAudioHeader:
      return HandleAudioHeader(header, error);
    case ChunkKeyFrame:
    case ChunkPFrame:
    case ChunkBFrame:
      return HandleVideoFrame(header, error);
    case ChunkAudioData:
      return HandleAudioChunk(header, error);
    default:
      return SkipChunkPayload(header.length, error);
  }
}

DecodeResult MediaDecoder::HandleFileHeader(const ChunkHeader& header, DecodeError& error) {
  frame_counter_ = 0;
  std::span<const std::uint8_t> payload;
  if (ReadChunkPayload(header.length, payload, error) == DecodeResult::kStop) {
    return DecodeResult::kStop;
  }
  const FileHeader file_header = ParseFileHeader(payload);
  const HeaderCheck check = CheckFileHeader(file_header);
  error = static_cast<DecodeError>(check);
  if (check != HeaderPlayable && check != HeaderNewerFormat) return DecodeResult::kStop;
  format_version_ = file_header.format_version > kNewestFormatVersion ? kNewestFormatVersion
                                                                      : file_header.format_version;
  video_.SetFormatVersion(format_version_);
  return DecodeResult::kStreamStart;
}

DecodeResult MediaDecoder::HandleVideoHeader(const ChunkHeader& header, DecodeError& error) {
  std::span<const std::uint8_t> payload;
  if (ReadChunkPayload(header.length, payload, error) == DecodeResult::kStop) {
    return DecodeResult::kStop;
  }
  const VideoStreamHeader stream = ParseVideoStreamHeader(payload);
  video_stream_kind_ = stream.stream_kind;
  frame_rate_code_ = stream.frame_rate_code;
  frame_rate_ = FrameRateOfCode(stream.frame_rate_code);
  if (video_.SetupVideoStream(stream.stream_kind, stream.width, stream.height) !=
      VideoStatus::kOk) {
    refused_ = std::uint64_t{stream.width} * stream.height > kMaxFramePixels;
    error = DecodeError::kOutOfMemory;
    return DecodeResult::kStop;
  }
  return DecodeResult::kVideoHeader;
}

DecodeResult MediaDecoder::HandleVideoFrame(const ChunkHeader& header, DecodeError& error) {
  current_frame_kind_ = kFrameKindOfChunk(header.type);
  if (video_stream_kind_ != kStreamWithoutBFrames && video_stream_kind_ != kStreamWithBFrames) {
    return SkipChunkPayload(header.length, error);
  }
  std::span<const std::uint8_t> payload;
  if (ReadChunkPayload(header.length, payload, error) == DecodeResult::kStop) {
    return DecodeResult::kStop;
  }
  const FrameResult frame =
      video_.DecodeVideoFrame(static_cast<FrameKind>(current_frame_kind_), payload);
  if (frame.status != VideoStatus::kOk) {
    error = DecodeError::kOutOfMemory;
    return DecodeResult::kStop;
  }
  if (!frame.ready) return DecodeResult::kHandled;
  ++frame_counter_;
  return DecodeResult::kFrameReady;
}

bool MediaDecoder::RewindAndPrime() {
  if (!input_.source) return true;
  const bool was_enabled = audio_enabled_;
  const bool was_requested = audio_requested_;
  input_.source->Rewind();
  // Directly, not through the switch: priming must not touch the sound device.
  audio_enabled_ = false;
  audio_requested_ = false;
  for (int chunk = 0; chunk < kPrimingChunks; ++chunk) {
    DecodeError error = DecodeError::kNone;
    const DecodeResult result = DecodeNextChunk(error);
    // A file header of a newer version (result 2, error 4) is decoded on like any other; only
    // a picture or a stop ends the search.
    if (result == DecodeResult::kFrameReady || result == DecodeResult::kStop) break;
  }
  input_.source->Rewind();
  audio_enabled_ = was_enabled;
  audio_requested_ = was_requested;
  return true;
}

bool MediaDecoder::ScanFile(MediaInfo& info) {
  return velmora::ScanFile(input_, info);
}

void MediaDecoder::MarkOpen(MediaInfo info) {
  media_info_ = std::move(info);
  open_ = input_.source != nullptr;
}

}  // namespace velmora
