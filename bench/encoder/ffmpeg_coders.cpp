/*
 * Runs FFmpeg encoders in process and reports how many bytes their packets take and how close the
 * decoded pictures come to the originals. One function handles palette frames and the other RGB
 * pictures; both fill one reusable input frame, push it through an encoder and decoder pair, and
 * collect results in two callbacks. Each packet is counted first, then decoded at once, so the
 * count of decoded frames also tells which original, and which palette, comes next. After the last
 * picture a null frame drains the encoder. PSNR is set only when every frame came back; otherwise
 * it stays 0.
 */
#include "bench/encoder/ffmpeg_coders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstring>

namespace velmora::encoder::bench {
namespace {

// An encoder and the matching decoder, freed together.
class CodecPair {
 public:
  // An early return leaves ok_ false and the pointers null, which FFmpeg's free functions accept,
  // so the destructor is valid after a partial setup. Callers must check ok() before using
  // frame().
  CodecPair(AVCodecID id, int width, int height, AVPixelFormat format) {
    const AVCodec* encoder = avcodec_find_encoder(id);
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (encoder == nullptr || decoder == nullptr) return;
    encoder_ = avcodec_alloc_context3(encoder);
    decoder_ = avcodec_alloc_context3(decoder);
    encoder_->width = width;
    encoder_->height = height;
    encoder_->pix_fmt = format;
    encoder_->time_base = {1, 12};
    encoder_->gop_size = 120;
    decoder_->width = width;
    decoder_->height = height;
    ok_ = avcodec_open2(encoder_, encoder, nullptr) >= 0 &&
          avcodec_open2(decoder_, decoder, nullptr) >= 0;
    frame_ = av_frame_alloc();
    decoded_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    frame_->format = format;
    frame_->width = width;
    frame_->height = height;
    // The buffer's layout follows from format, width and height, so these must be set first. For
    // PAL8 this also allocates data[1], where the palette goes.
    ok_ = ok_ && av_frame_get_buffer(frame_, 0) >= 0;
  }
  ~CodecPair() {
    av_packet_free(&packet_);
    av_frame_free(&decoded_);
    av_frame_free(&frame_);
    avcodec_free_context(&encoder_);
    avcodec_free_context(&decoder_);
  }
  // A copy would free the same FFmpeg objects twice.
  CodecPair(const CodecPair&) = delete;
  CodecPair& operator=(const CodecPair&) = delete;

  bool ok() const { return ok_; }
  AVFrame* frame() { return frame_; }
  AVCodecContext* encoder() { return encoder_; }

  // Sends the frame (null: the end) and hands every packet to `on_packet`, every decoded
  // frame to `on_decoded`.
  template <typename OnPacket, typename OnDecoded>
  void Send(AVFrame* frame, OnPacket on_packet, OnDecoded on_decoded, bool decode) {
    if (avcodec_send_frame(encoder_, frame) < 0) return;
    // The loop ends when the encoder wants another frame or, after the null frame, has nothing
    // left.
    while (avcodec_receive_packet(encoder_, packet_) == 0) {
      on_packet(packet_);
      // The decoder gets the packet only after on_packet has run, so side data attached there
      // reaches it.
      if (decode && avcodec_send_packet(decoder_, packet_) == 0) {
        while (avcodec_receive_frame(decoder_, decoded_) == 0) on_decoded(decoded_);
      }
      av_packet_unref(packet_);
    }
  }

 private:
  AVCodecContext* encoder_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool ok_ = false;
};

// Packs a colour as FFmpeg palettes hold it, with opaque alpha on top: {1, 2, 3} gives 0xFF010203.
std::uint32_t Argb(const Rgb& c) {
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Squared error of a decoded frame (PAL8, 32-bit ARGB in native order, or RGB24) against
// the original picture.
double FrameError(const AVFrame* decoded, const RgbImage& original) {
  double error = 0;
  for (int y = 0; y < original.height; ++y) {
    const std::uint8_t* row =
        decoded->data[0] + static_cast<std::ptrdiff_t>(y) * decoded->linesize[0];
    for (int x = 0; x < original.width; ++x) {
      Rgb got;
      if (decoded->format == AV_PIX_FMT_PAL8) {
        std::uint32_t v = 0;
        // Palette entries take 4 bytes, so index 5 is read from byte 20. The casts below drop the
        // alpha.
        std::memcpy(&v, decoded->data[1] + 4 * row[x], 4);
        got = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
      } else if (decoded->format == AV_PIX_FMT_RGB24) {
        got = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
      } else {
        std::uint32_t v = 0;
        std::memcpy(&v, row + 4 * x, 4);
        got = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
      }
      const std::uint8_t* p = original.at(x, y);
      error += ColourDistance2(got, {p[0], p[1], p[2]});
    }
  }
  return error;
}

}  // namespace

// The mean squared error is squared_error / samples; a mean of 1 gives 10 * log10(65025), about
// 48.13 dB. Zero error gives infinity, which the benchmark's tables print as "exact".
double Psnr(double squared_error, double samples) {
  if (samples <= 0) return 0;
  if (squared_error <= 0) return INFINITY;
  return 10.0 * std::log10(255.0 * 255.0 * samples / squared_error);
}

Coded CodePaletteFrames(PaletteCodec codec, int width, int height,
                        const std::vector<std::vector<std::uint8_t>>& frames,
                        const std::vector<Palette>& palettes,
                        const std::vector<RgbImage>& originals, bool measure) {
  Coded result;
  CodecPair pair(codec == PaletteCodec::kSmc ? AV_CODEC_ID_SMC : AV_CODEC_ID_GIF, width, height,
                 AV_PIX_FMT_PAL8);
  if (!pair.ok()) return result;
  double error = 0;
  std::size_t decoded_frames = 0;
  const auto on_packet = [&](AVPacket* packet) {
    result.bytes += static_cast<std::size_t>(packet->size);
    if (!measure) return;
    // The palette travels beside the packets, as a container would carry it.
    const std::size_t index = std::min(decoded_frames, frames.size() - 1);
    // 1024 bytes hold 256 entries of 4 bytes. The index above is clamped, so a packet that arrives
    // after all frames are decoded reuses the last palette.
    std::uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, 1024);
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t v = Argb(palettes[index].colours[i]);
      std::memcpy(side + i * 4, &v, 4);
    }
  };
  const auto on_decoded = [&](AVFrame* decoded) {
    if (decoded_frames < originals.size()) error += FrameError(decoded, originals[decoded_frames]);
    ++decoded_frames;
  };
  AVFrame* frame = pair.frame();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame its own before it is overwritten.
    av_frame_make_writable(frame);
    // Rows are copied one by one because linesize may exceed the width.
    for (int y = 0; y < height; ++y) {
      std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                  frames[i].data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  static_cast<std::size_t>(width));
    }
    for (std::size_t c = 0; c < 256; ++c) {
      const std::uint32_t v = Argb(palettes[i].colours[c]);
      std::memcpy(frame->data[1] + c * 4, &v, 4);
    }
    // Timestamps count in the encoder's time base of 1/12 second, so frame 24 stands at 2 seconds.
    frame->pts = static_cast<std::int64_t>(i);
    pair.Send(frame, on_packet, on_decoded, measure);
  }
  pair.Send(nullptr, on_packet, on_decoded, measure);
  // An error summed over only some of the frames would give too high a PSNR. For 30 frames of
  // 320x240 the divisor is 6,912,000 samples, three per pixel.
  if (measure && decoded_frames == frames.size()) {
    result.psnr = Psnr(error, static_cast<double>(frames.size()) * width * height * 3);
  }
  return result;
}

Coded CodeCinepak(const std::vector<RgbImage>& originals, int lambda) {
  Coded result;
  if (originals.empty()) return result;
  const int width = originals[0].width;
  const int height = originals[0].height;
  // Each call owns its codec pair and only reads the originals, which lets the benchmark run
  // several weights on one clip in parallel.
  CodecPair pair(AV_CODEC_ID_CINEPAK, width, height, AV_PIX_FMT_RGB24);
  if (!pair.ok()) return result;
  double error = 0;
  std::size_t decoded_frames = 0;
  const auto on_packet = [&](AVPacket* packet) {
    result.bytes += static_cast<std::size_t>(packet->size);
  };
  const auto on_decoded = [&](AVFrame* decoded) {
    if (decoded_frames < originals.size()) error += FrameError(decoded, originals[decoded_frames]);
    ++decoded_frames;
  };
  AVFrame* frame = pair.frame();
  for (std::size_t i = 0; i < originals.size(); ++i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < height; ++y) {
      std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                  originals[i].at(0, y), static_cast<std::size_t>(width) * 3);
    }
    frame->pts = static_cast<std::int64_t>(i);
    frame->quality = lambda;  // the encoder's rate-distortion weight
    pair.Send(frame, on_packet, on_decoded, true);
  }
  // Packets the encoder still holds come out here, so the byte count and the frame check below
  // must wait for it.
  pair.Send(nullptr, on_packet, on_decoded, true);
  if (decoded_frames == originals.size()) {
    result.psnr = Psnr(error, static_cast<double>(originals.size()) * width * height * 3);
  }
  return result;
}

}  // namespace velmora::encoder::bench
