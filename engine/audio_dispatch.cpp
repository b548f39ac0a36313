// The audio side of the decoding context: the output-format handshake of an audio stream
// header, the choice of decoder for an audio chunk, and the sound on/off switch.
#include <array>
#include <span>

#include "container/stream_headers.h"
#include "engine/media_decoder.h"

namespace velmora {
namespace {

struct OutputCandidate {
  OutputMode mode;
  std::int32_t bits_per_sample;
};

// The formats proposed to the audio output for each codec kind, best first; the output plays
// decoded 16-bit PCM only, so that is what every stream ends up with.
constexpr std::array<OutputCandidate, 3> kCandidatesForKind1 = {{
    {OutputMode::kMode0, 16},
    {OutputMode::kDecodedPcm, 16},
    {OutputMode::kMode3, 8},
}};
constexpr std::array<OutputCandidate, 2> kCandidatesForKind2 = {{
    {OutputMode::kDecodedPcm, 16},
    {OutputMode::kMode3, 8},
}};

std::span<const OutputCandidate> CandidatesFor(std::int32_t codec_kind) {
  if (codec_kind == 1) return kCandidatesForKind1;
  if (codec_kind == 2) return kCandidatesForKind2;
  return {};
}

// Which decoder an audio chunk goes to, by the file's format version and the codec kind.
enum class AudioCoding { kG726Bare, kG726Primed, kIma };

AudioCoding CodingOf(std::uint8_t format_version, std::int32_t codec_kind) {
  // Before any file header the version is 0; it is read as the first version, as the video
  // decoder reads it.
  if (format_version <= 1) return AudioCoding::kG726Bare;
  if (format_version == 2) return AudioCoding::kG726Primed;
  return codec_kind == 2 ? AudioCoding::kIma : AudioCoding::kG726Bare;
}

constexpr std::int32_t kDecodedSampleWidth = 16;

}  // namespace

DecodeResult MediaDecoder::HandleAudioHeader(const ChunkHeader& header, DecodeError& error) {
  std::span<const std::uint8_t> payload;
  if (ReadChunkPayload(header.length, payload, error) == DecodeResult::kStop) {
    return DecodeResult::kStop;
  }
  SetUpAudioStream(ParseAudioStreamHeader(payload));
  return DecodeResult::kAudioHeader;
}

void MediaDecoder::SetUpAudioStream(const AudioStreamHeader& header) {
  rate_doubling_ = header.rate_doubling;
  audio_codec_kind_ = header.codec_kind;
  audio_configured_ = false;

  for (const OutputCandidate& candidate : CandidatesFor(audio_codec_kind_)) {
    if (!AudioOutput::IsFormatSupported(candidate.mode, candidate.bits_per_sample, false)) {
      continue;
    }
    output_mode_ = candidate.mode;
    sample_width_ = candidate.bits_per_sample;
    stereo_ = false;
    sample_rate_ = header.sample_rate;
    samples_per_chunk_ = header.samples_per_chunk;
    if (audio_output_) {
      audio_configured_ = audio_output_->Configure(output_mode_, sample_width_, false, sample_rate_,
                                                   samples_per_chunk_);
    }
    break;
  }
  ApplyAudioSwitch(audio_requested_);

  if (audio_codec_kind_ == 2) {
    ima_.SetStreamFormat(header.code_size_field + 2u, header.stereo() ? 2u : 1u);
  }
}

DecodeResult MediaDecoder::HandleAudioChunk(const ChunkHeader& header, DecodeError& error) {
  const bool wanted = audio_enabled_ || capture_ != nullptr;
  if (!wanted || (audio_codec_kind_ != 1 && audio_codec_kind_ != 2)) {
    return SkipChunkPayload(header.length, error);
  }
  std::span<const std::uint8_t> payload;
  if (ReadChunkPayload(header.length, payload, error) == DecodeResult::kStop) {
    return DecodeResult::kStop;
  }
  error = capture_ != nullptr ? CaptureAudioChunk(payload) : DecodeAudioChunk(payload);
  return error == DecodeError::kNone ? DecodeResult::kAudioChunk : DecodeResult::kStop;
}

bool MediaDecoder::DecodeAudioInto(std::span<const std::uint8_t> payload,
                                   std::span<std::int16_t> buffer) {
  switch (CodingOf(format_version_, audio_codec_kind_)) {
    case AudioCoding::kG726Bare:
      return g726_.DecodeBareChunk(payload, samples_per_chunk_, kDecodedSampleWidth,
                                   std::as_writable_bytes(buffer), rate_doubling_) != 0;
    case AudioCoding::kG726Primed:
      return g726_.DecodePrimedChunk(payload, samples_per_chunk_, kDecodedSampleWidth,
                                     std::as_writable_bytes(buffer), rate_doubling_) != 0;
    case AudioCoding::kIma:
      return ima_.DecodeImaChunk(payload, buffer, samples_per_chunk_, kDecodedSampleWidth,
                                 rate_doubling_) != 0;
  }
  return false;
}

DecodeError MediaDecoder::DecodeAudioChunk(std::span<const std::uint8_t> payload) {
  last_audio_chunk_queued_ = false;
  // Audio is enabled only once an output has accepted the format, so there is one here.
  const std::span<std::int16_t> buffer = audio_output_->AcquireBuffer(samples_per_chunk_);
  // No free buffer (or no device): this chunk is dropped, and playback goes on.
  if (buffer.empty()) return DecodeError::kNone;
  // A chunk its decoder refuses is not submitted; its buffer is free for the next chunk.
  if (!DecodeAudioInto(payload, buffer)) {
    refused_ = true;
    return DecodeError::kOutOfMemory;
  }
  // A device that refuses the write loses only this chunk.
  last_audio_chunk_queued_ = audio_output_->SubmitBuffer();
  return DecodeError::kNone;
}

DecodeError MediaDecoder::CaptureAudioChunk(std::span<const std::uint8_t> payload) {
  last_audio_chunk_queued_ = false;
  // As with the output: a chunk the capture has no room for is dropped undecoded.
  const std::span<std::int16_t> buffer = capture_->CaptureBuffer(samples_per_chunk_);
  if (buffer.empty()) return DecodeError::kNone;
  if (!DecodeAudioInto(payload, buffer)) {
    refused_ = true;
    return DecodeError::kOutOfMemory;
  }
  capture_->Captured(buffer);
  return DecodeError::kNone;
}

void MediaDecoder::ApplyAudioSwitch(bool wanted) {
  const bool was_enabled = audio_enabled_;
  audio_enabled_ = wanted && audio_configured_;
  if (!audio_output_) return;
  // Off discards the queued sound and closes the device; on opens it at the next chunk.
  if (was_enabled && !audio_enabled_) audio_output_->Stop();
}

void MediaDecoder::SetAudioRequested(bool on) {
  audio_requested_ = on;
  ApplyAudioSwitch(on);
}

}  // namespace velmora
