#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "audio/audio_output.h"
#include "audio/g726_decoder.h"
#include "audio/ima_decoder.h"
#include "container/media_info.h"
#include "container/media_input.h"
#include "container/metadata.h"
#include "container/records.h"
#include "engine/audio_capture.h"
#include "engine/decode_codes.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/wave_out.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace velmora {

// The platform a decoder's files are played on: the screen their palettes are made for, the
// sound device their audio outputs write to, and the clock that paces playback. All three are
// owned by the caller and must outlive the decoder.
struct PlaybackPorts {
  Screen& screen;
  WaveOutPort& wave_out;
  Clock& clock;
};

// The decoding context of the player. Each DecodeNextChunk reads exactly one chunk of the
// attached file and routes it by type to the video decoder, the audio decoders and the audio
// output, reporting what happened as a result code with an error code. It also holds the
// playback clock that paces the loop around it.
//
// The per-file objects (source, palette, audio output) are owned here and replaced together by
// Attach, so nothing can keep pointing at those of a previous file.
class MediaDecoder {
 public:
  explicit MediaDecoder(const PlaybackPorts& ports);
  virtual ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // Fresh per-file objects on this decoder's screen, sound device and clock; none when memory
  // runs out.
  std::unique_ptr<VideoPalette> CreatePalette() const;
  std::unique_ptr<AudioOutput> CreateAudioOutput() const;

  // Takes over the objects of a new file, destroying those of the previous one, and resets the
  // stream state: no planes, no chunk buffer, an empty metadata table, audio off, not open.
  // kOutOfMemory when the 1024-byte chunk buffer cannot be had; the decoder then holds no file
  // at all (the three objects are destroyed).
  DecodeError Attach(std::unique_ptr<MediaSource> source, std::unique_ptr<VideoPalette> palette,
                     std::unique_ptr<AudioOutput> audio_output);

  // The grow-only payload buffer: false when it cannot grow to `size` bytes.
  bool EnsureChunkBuffer(std::uint32_t size) { return input_.chunk_buffer.Ensure(size); }

  // Reads and handles one chunk.
  DecodeResult DecodeNextChunk(DecodeError& error);

  // Rewinds the file and decodes its first frame as a still picture, with sound off; leaves
  // the source rewound. Always true.
  bool RewindAndPrime();

  // The pre-scan over the attached file (metadata table included); false without a file
  // header. Leaves the source rewound.
  bool ScanFile(MediaInfo& info);
  // The open step's last move: the completed summary is kept and the file counts as open.
  void MarkOpen(MediaInfo info);

  // Whether the playback loop wants sound; sound plays while this is set and the output has
  // accepted the stream's format.
  void SetAudioRequested(bool on);
  // Sound off (queued sound is discarded), the wish kept for the next stream header or request.
  void SwitchAudioOff() { ApplyAudioSwitch(false); }

  // The playback clock.
  void SetSpeedFactor(float factor) { speed_factor_ = factor; }
  // Sound off and the frame timer restarted: the next frame sets a new deadline.
  void Halt();
  // Milliseconds until the next frame is due; 0 or less means now.
  std::int32_t WaitTime();
  // DecodeNextChunk, then the clock's bookkeeping and the decision whether to drop the next
  // B frame because sound is running short.
  DecodeResult PlayNextChunk(DecodeError& error);

  // While set, every audio chunk of a playable coding is decoded into the capture instead of
  // the audio output, whether sound is on or not, so that the decoders move on exactly as in
  // a play from the start without a sound reaching the device (seeking, indexing). Not owned.
  void SetAudioCapture(AudioCapture* capture) { capture_ = capture; }
  AudioCapture* audio_capture() const { return capture_; }

  // Read access for the shell, the renderer and the status line.
  bool is_open() const { return open_; }
  std::uint16_t frame_counter() const { return frame_counter_; }
  float frame_rate() const { return frame_rate_; }
  std::int32_t frame_rate_code() const { return frame_rate_code_; }
  const MediaInfo& media_info() const { return media_info_; }
  const MetadataTable& metadata() const { return input_.metadata; }
  const VideoPalette* palette() const { return palette_.get(); }
  AudioOutput* audio_output() const { return audio_output_.get(); }
  MediaSource* source() const { return input_.source.get(); }
  const VideoDecoder& video() const { return video_; }
  // The picture to show: frame_width() x frame_height() palette indices, row stride
  // frame_width(); none before the first frame.
  const std::uint8_t* output_frame() const { return video_.output_frame(); }
  int frame_width() const { return video_.frame_width(); }
  int frame_height() const { return video_.frame_height(); }

  // Stream state, for tests and tools.
  std::uint8_t format_version() const { return format_version_; }
  std::int32_t video_stream_kind() const { return video_stream_kind_; }
  std::int32_t current_frame_kind() const { return current_frame_kind_; }
  std::int32_t audio_codec_kind() const { return audio_codec_kind_; }
  bool rate_doubling() const { return rate_doubling_; }
  bool audio_enabled() const { return audio_enabled_; }
  bool audio_configured() const { return audio_configured_; }
  bool audio_requested() const { return audio_requested_; }
  OutputMode output_mode() const { return output_mode_; }
  std::int32_t sample_width() const { return sample_width_; }
  std::int32_t sample_rate() const { return sample_rate_; }
  std::int32_t samples_per_chunk() const { return samples_per_chunk_; }
  std::uint32_t chunk_buffer_capacity() const { return input_.chunk_buffer.capacity(); }
  const ImaDecoder& ima_decoder() const { return ima_; }
  const G726Decoder& g726_decoder() const { return g726_; }
  bool drop_next_b_frame() const { return drop_next_b_frame_; }
  void set_drop_next_b_frame(bool drop) { drop_next_b_frame_ = drop; }
  // Whether the audio chunk of the last result 4 reached the device. A chunk can be handled
  // without being queued: no device, a 0 Hz stream, 0-sample chunks, no free buffer, a write
  // the device refused.
  bool last_audio_chunk_queued() const { return last_audio_chunk_queued_; }
  std::uint32_t clock_deadline() const { return deadline_; }
  std::int32_t last_frame_count() const { return last_frame_count_; }
  float speed_factor() const { return speed_factor_; }
  // After a kStop with kReadFailed: whether the data ended exactly at a chunk boundary (the
  // end of the file) rather than inside a chunk or at a device failure.
  bool ended_at_chunk_boundary() const { return ended_at_boundary_; }
  // After a kStop with kOutOfMemory: whether a decoder refused what the file holds (an audio
  // chunk its decoder cannot decode, a picture above kMaxFramePixels) rather than memory
  // running out.
  bool stopped_on_refusal() const { return refused_; }

 private:
  DecodeResult ReadChunkPayload(std::uint32_t length, std::span<const std::uint8_t>& payload,
                                DecodeError& error);
  DecodeResult SkipChunkPayload(std::uint32_t length, DecodeError& error);
  DecodeResult HandleEndOfData(DecodeError& error);
  DecodeResult HandleFileHeader(const ChunkHeader& header, DecodeError& error);
  DecodeResult HandleVideoHeader(const ChunkHeader& header, DecodeError& error);
  DecodeResult HandleVideoFrame(const ChunkHeader& header, DecodeError& error);
  DecodeResult HandleAudioHeader(const ChunkHeader& header, DecodeError& error);
  DecodeResult HandleAudioChunk(const ChunkHeader& header, DecodeError& error);

  void SetUpAudioStream(const AudioStreamHeader& header);
  DecodeError DecodeAudioChunk(std::span<const std::uint8_t> payload);
  DecodeError CaptureAudioChunk(std::span<const std::uint8_t> payload);
  bool DecodeAudioInto(std::span<const std::uint8_t> payload, std::span<std::int16_t> buffer);
  void ApplyAudioSwitch(bool wanted);
  void ReleaseBuffers();

  // Sound played so far as the clock reads it, and the rate and chunk size it converts by.
  std::uint32_t QueuedSamples() const;
  std::int32_t ClockSampleRate() const;
  std::int32_t ClockSamplesPerChunk() const;

  PlaybackPorts ports_;

  // Per-file objects, replaced together by Attach. The video decoder points at the palette, so
  // it is declared after it and goes first.
  std::unique_ptr<VideoPalette> palette_;
  std::unique_ptr<AudioOutput> audio_output_;
  VideoDecoder video_;
  MediaInput input_;  // source, chunk buffer, metadata table

  // The current stream.
  std::uint8_t format_version_ = 0;  // capped at the newest known version
  float frame_rate_ = 0.0f;
  std::int32_t frame_rate_code_ = 0;
  std::int32_t video_stream_kind_ = 0;
  std::int32_t current_frame_kind_ = 0;
  G726Decoder g726_;
  ImaDecoder ima_;
  bool rate_doubling_ = false;
  std::int32_t audio_codec_kind_ = 0;
  std::uint16_t frame_counter_ = 0;
  bool drop_next_b_frame_ = false;
  bool last_audio_chunk_queued_ = false;
  bool ended_at_boundary_ = false;
  // The data ended inside a chunk header; kept past the flush of a held frame, whose call
  // after it starts at the very end.
  bool header_cut_ = false;
  bool refused_ = false;

  // The audio switch and the output format agreed with the audio output.
  bool audio_enabled_ = false;
  bool audio_configured_ = false;
  bool audio_requested_ = true;
  OutputMode output_mode_ = OutputMode::kMode0;
  std::int32_t sample_width_ = 0;
  bool stereo_ = false;
  std::int32_t sample_rate_ = 0;
  std::int32_t samples_per_chunk_ = 0;

  MediaInfo media_info_;

  // The playback clock.
  std::uint32_t deadline_ = 0;  // tick at which the next frame is due; 0 = not started
  std::int32_t last_frame_count_ = 0;
  float speed_factor_ = 0.0f;

  bool open_ = false;

  AudioCapture* capture_ = nullptr;

  // A seek puts the stream state back as a play from the start has it at a key frame: the
  // video decoder's frame order, the palette, the audio decoders and the frame counter.
  friend class FrameSeeker;
};

}  // namespace velmora
