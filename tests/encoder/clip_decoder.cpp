/*
 * Turns an encoded clip held in memory back into data that tests can compare, by two separate
 * routes. DecodeClip walks the chunks itself, drives a VideoDecoder and keeps palette indices,
 * colours and audio payloads. PlayClipToRgb instead goes through the open sequence and
 * MediaDecoder, and keeps only RGB bytes. ScanClip gathers the clip's description without decoding
 * pictures for the caller, and ReadWholeFile supplies bytes from disk.
 */
#include "tests/encoder/clip_decoder.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "container/chunk_reader.h"
#include "container/media_info_completion.h"
#include "container/media_input.h"
#include "container/memory_media_source.h"
#include "container/scan.h"
#include "container/stream_headers.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "engine/open_media.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace velmora::test {
namespace {

// Appends a full copy of the picture and its 256 colours, because a later frame may bring a
// palette update that changes what the same indices look like.
void Snapshot(const VideoDecoder& decoder, const VideoPalette& palette, DecodedClip& clip) {
  ShownFrame frame;
  const std::size_t pixels = static_cast<std::size_t>(decoder.frame_width()) *
                             static_cast<std::size_t>(decoder.frame_height());
  frame.indices.assign(decoder.output_frame(), decoder.output_frame() + pixels);
  const BitmapInfo* info = palette.bitmap_info();
  for (std::size_t i = 0; i < 256; ++i) {
    const ColourEntry& entry = info->colours[i];
    frame.colours[i] = {entry.red, entry.green, entry.blue};
  }
  // Counts the audio chunks met by the time the picture comes out, which for a held picture is
  // later than where its own chunk stood.
  frame.audio_chunks_before = clip.audio_chunks.size();
  clip.frames.push_back(std::move(frame));
}

}  // namespace

bool DecodeClip(std::span<const std::uint8_t> file, DecodedClip& clip, std::string& error) {
  clip = DecodedClip();
  MemoryMediaSource source(MemoryMediaSource::kView, file);
  MemoryPaletteScreen screen;
  screen.SetMode(24, false);  // no hardware palette: colour entry i is stream index i
  VideoPalette palette(screen);
  VideoDecoder decoder;
  decoder.SetPalette(&palette);
  ChunkHeader header;
  std::vector<std::uint8_t> payload;
  while (ReadChunkHeader(source, header)) {
    // The payload is read before the object number is checked, so that a skipped chunk still
    // leaves the source at the next header.
    payload.resize(header.length);
    if (source.Read(payload) != header.length) {
      error = "short payload";
      return false;
    }
    if (header.object_number != 0) continue;
    switch (header.type) {
      case ChunkFileHeader:
        if (payload.size() < 14) {
          error = "short file header";
          return false;
        }
        // Byte 4 holds the format version, which the decoder needs before the first frame because
        // the frame coding differs between versions.
        clip.format_version = payload[4];
        decoder.SetFormatVersion(payload[4]);
        break;
      case ChunkVideoHeader: {
        const VideoStreamHeader video = ParseVideoStreamHeader(payload);
        clip.width = video.width;
        clip.height = video.height;
        clip.stream_kind = video.stream_kind;
        if (decoder.SetupVideoStream(video.stream_kind, video.width, video.height) !=
            VideoStatus::kOk) {
          error = "video set-up failed";
          return false;
        }
        break;
      }
      case ChunkAudioHeader:
        clip.audio_header = payload;
        break;
      case ChunkAudioData:
        clip.audio_chunks.push_back(payload);
        break;
      case ChunkKeyFrame:
      case ChunkPFrame:
      case ChunkBFrame: {
        const FrameKind kind = header.type == ChunkKeyFrame ? FrameKind::kKey
                               : header.type == ChunkPFrame ? FrameKind::kP
                                                            : FrameKind::kB;
        const FrameResult result = decoder.DecodeVideoFrame(kind, payload);
        if (result.status != VideoStatus::kOk) {
          error = "frame decoding failed";
          return false;
        }
        // Damage is counted rather than treated as failure, so a caller must check damaged_frames
        // as well as the return value.
        if (result.damage != FrameDamage::kNone) ++clip.damaged_frames;
        // A decoded chunk need not yield a picture at once; only a ready one is recorded, which
        // keeps the frames in display order.
        if (result.ready) Snapshot(decoder, palette, clip);
        break;
      }
      default:
        break;
    }
  }
  // With B-frames the decoder can still hold a picture when the chunks run out; without this flush
  // the clip would lack its last frame.
  if (decoder.has_b_frames() && decoder.FlushHeldFrame()) Snapshot(decoder, palette, clip);
  return true;
}

bool PlayClipToRgb(std::span<const std::uint8_t> file, std::vector<std::vector<std::uint8_t>>& rgb,
                   std::string& error) {
  rgb.clear();
  MemoryPaletteScreen screen;
  screen.SetMode(24, false);
  DiscardingWaveOut wave_out;
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, wave_out, clock});
  const OpenOutcome outcome =
      OpenMediaSource(decoder, std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, file),
                      "clip.vlm", [](std::string_view) { return true; });
  if (outcome != OpenOutcome::kOpened) {
    error = "the clip does not open";
    return false;
  }
  for (;;) {
    DecodeError code = DecodeError::kNone;
    const DecodeResult result = decoder.DecodeNextChunk(code);
    if (result == DecodeResult::kFrameReady) {
      // The new element is sized first and then filled in place; at three bytes a pixel, a 24x16
      // frame takes 1152 bytes and gives 384 pixels below.
      std::vector<std::uint8_t>& frame =
          rgb.emplace_back(RgbFrameSize(decoder.frame_width(), decoder.frame_height()));
      const std::size_t pixels = frame.size() / 3;
      ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, frame);
    } else if (result == DecodeResult::kStop) {
      // Running out of data also arrives as kStop, so a read failure exactly between two chunks is
      // the normal end, while any other stop is an error.
      if (code != DecodeError::kReadFailed || !decoder.ended_at_chunk_boundary()) {
        error = "decoding stopped before the end of the data";
        return false;
      }
      return true;
    }
  }
}

bool ScanClip(std::span<const std::uint8_t> file, MediaInfo& info) {
  MediaInput input;
  input.source = std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, file);
  if (!ScanFile(input, info)) return false;
  // Completion works on what the scan has filled in, so it must come second.
  CompleteMediaInfo(info, "clip.vlm", input.metadata);
  return true;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

}  // namespace velmora::test
