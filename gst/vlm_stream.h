#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "container/media_info.h"
#include "container/media_source.h"
#include "container/metadata.h"
#include "engine/audio_capture.h"
#include "engine/file_index.h"
#include "engine/frame_rgb.h"
#include "engine/frame_seeker.h"
#include "engine/inert_ports.h"
#include "engine/media_decoder.h"
#include "engine/stream_timing.h"

namespace velmora::gst {

// One shown frame: its number over the file, when it shows, its pixels and their colours.
struct StreamFrame {
  std::uint32_t number = 0;
  StreamTiming timing;  // of its video stream
  int width = 0;
  int height = 0;
  const std::uint8_t* indices = nullptr;
  const RgbTable* colours = nullptr;
};

// Sound of one chunk (or held by a seek): `first_sample` counts the samples of its audio
// stream, whose first sample plays at `origin_us`.
struct StreamSound {
  std::span<const std::int16_t> samples;
  std::int64_t origin_us = 0;
  std::int64_t first_sample = 0;
  std::int32_t sample_rate = 0;
};

// What the stream hands its element. A false result stops the stream (kRefused).
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  // A video stream header: its picture size and rate code (frames per 5 s; never 0).
  virtual bool VideoFormat(int width, int height, std::uint32_t rate_code) = 0;
  virtual bool Frame(const StreamFrame& frame) = 0;
  // An audio stream header with a playable rate.
  virtual bool AudioFormat(std::int32_t sample_rate) = 0;
  virtual bool Sound(const StreamSound& sound) = 0;
  // The metadata texts (title, author, date, copyright, rating) became known.
  virtual void Tags(const MediaInfo& info) = 0;
};

enum class StreamStatus : std::uint8_t {
  kOk,       // go on
  kEnd,      // the data ended after a whole chunk
  kError,    // see error()
  kRefused,  // the output said stop
};

struct StreamError {
  enum class Kind : std::uint8_t {
    kNotThisFormat,  // the first chunk is no file header of this format
    kNeedsNewer,     // the file needs a newer reader, or its format is obsolete
    kDamaged,        // decoding stopped inside the file (a damaged or refused chunk)
    kCut,            // the data ends inside a chunk
    kOutOfMemory,
  };
  Kind kind = Kind::kDamaged;
  std::uint32_t offset = 0;  // of the chunk where it happened
  std::string message;
};

// A .vlm file decoded for a media framework, with no framework in it: the decoding core reads
// the file chunk by chunk, either from a random-access source (pull: seekable through the file
// index) or from bytes as they arrive (push: forward only), and hands out every shown frame
// with its time and every chunk of sound, exactly as `vlm decode` decodes them.
class VlmStream final : private AudioCapture {
 public:
  explicit VlmStream(StreamOutput& output);
  VlmStream(const VlmStream&) = delete;
  VlmStream& operator=(const VlmStream&) = delete;
  ~VlmStream() override;

  // Pull: probes and pre-scans the file (tags are given at once). False with error() set.
  bool OpenPull(std::unique_ptr<MediaSource> source);
  // Push: bytes come through Feed, the end through Finish.
  void OpenPush();

  // Pull: decodes one chunk.
  StreamStatus Step();
  // Push: takes bytes and decodes every chunk they complete.
  StreamStatus Feed(std::span<const std::uint8_t> bytes);
  // Push: the data has ended; decodes what is left (the frame held back at the end).
  StreamStatus Finish();

  // Pull: the frame on screen at `time_us` (with `key_unit`, the key frame at or before it) and
  // its time; the index is built as far as needed first. kEnd past the last frame.
  StreamStatus FindSeekFrame(std::int64_t time_us, bool key_unit, std::uint32_t& frame,
                             std::int64_t& shown_us);
  // Pull: shows frame `frame`, then the sound from its time on; decoding goes on after it.
  StreamStatus SeekToFrame(std::uint32_t frame);

  // The end of the last frame, as the frame after it in its stream's timing: from the index
  // once it is whole, else from the frame count of the statistics chunks at the first stream's
  // rate. False when unknown.
  bool Duration(StreamTiming& timing, std::uint32_t& frames) const;
  // Builds some of the index (pull), for duration queries and seeks ahead of need.
  void IndexSome(std::uint32_t chunks);

  const StreamError& error() const { return error_; }
  const MediaInfo& info() const { return info_; }
  bool seekable() const { return pull_; }
  std::uint32_t frames_shown() const { return next_frame_; }

  // The largest chunk the push mode waits for; a longer one is an error rather than a wait
  // for gigabytes.
  static constexpr std::uint32_t kMaxPushChunk = 64u << 20;

 private:
  class WindowSource;

  std::span<std::int16_t> CaptureBuffer(std::int32_t samples) override;
  void Captured(std::span<const std::int16_t> samples) override;

  StreamStatus HandleResult(DecodeResult result, DecodeError error, std::uint32_t chunk_start);
  StreamStatus EmitFrame();
  StreamStatus FailWith(StreamError::Kind kind, std::uint32_t offset, std::string message);
  StreamStatus FeedChunk(std::span<const std::uint8_t> chunk, std::uint32_t offset);
  void NoteMetadata(std::uint8_t sub_kind, std::span<const std::uint8_t> payload);

  StreamOutput& output_;
  InertPorts ports_;
  MediaDecoder decoder_;
  FileIndex index_;
  FrameSeeker seeker_;
  bool pull_ = false;
  StreamError error_;
  MediaInfo info_;
  MetadataTable metadata_;
  std::uint32_t statistics_frames_ = 0;
  bool refused_ = false;
  RgbTable colours_;

  // Push mode: the bytes received and not yet decoded, and where they lie in the file.
  WindowSource* window_ = nullptr;  // owned by decoder_
  std::vector<std::uint8_t> pending_;
  std::size_t pending_start_ = 0;
  std::uint64_t pending_offset_ = 0;
  bool first_chunk_seen_ = false;

  // Times: the current video stream, the next frame's number, the audio stream.
  StreamTiming timing_;
  std::uint32_t next_frame_ = 0;
  std::int64_t audio_origin_us_ = 0;
  std::int64_t audio_samples_ = 0;
  std::int32_t sample_rate_ = 0;
  std::vector<std::int16_t> scratch_;
};

}  // namespace velmora::gst
