/*
 * Runs one packet through a newly opened libavcodec decoder and gathers the first channel as
 * 16-bit samples for tests to compare with. A failed open or send skips the decoding but still
 * reaches the frees at the end.
 */
#pragma once

// libavcodec's IMA ADPCM decoders (QuickTime and Flash flavours), used as references.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::test {

// Decodes one packet with a fresh decoder; returns channel 0's samples (empty on failure).
inline std::vector<std::int16_t> LibavDecode(AVCodecID id, int channels,
                                             std::span<const std::uint8_t> packet_bytes,
                                             int bits_per_coded_sample = 0) {
  std::vector<std::int16_t> samples;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (codec == nullptr) return samples;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  // The channel layout must be set before avcodec_open2, since the decoder reads it while
  // initialising.
  av_channel_layout_default(&context->ch_layout, channels);
  context->sample_rate = 8000;
  context->bits_per_coded_sample = bits_per_coded_sample;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::uint8_t> padded(packet_bytes.begin(), packet_bytes.end());
  // libavcodec may read past the end of the packet, so zeroed padding follows the data, while
  // packet->size counts only the real bytes.
  padded.resize(packet_bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  if (avcodec_open2(context, codec, nullptr) == 0) {
    packet->data = padded.data();
    packet->size = static_cast<int>(packet_bytes.size());
    if (avcodec_send_packet(context, packet) == 0) {
      while (avcodec_receive_frame(context, frame) == 0) {
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
        // Reading as int16_t holds only for decoders that output 16-bit samples.
        const auto* data = reinterpret_cast<const std::int16_t*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i) {
          // Planar data[0] holds channel 0 alone; interleaved stereo has it at 0, 2, 4 and so on.
          samples.push_back(planar ? data[i] : data[i * channels]);
        }
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return samples;
}

}  // namespace velmora::test
