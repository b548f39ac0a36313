// Encoding speed and file size at equal quality, all on the same input in the same run: the
// frames of the bundled demo clip (natural photographs panned by whole pixels, five scenes
// with a palette each), coded by our encoder, by FFmpeg's smc encoder (a palette codec of the
// same era, pal8) and by its GIF encoder (palette frames with inter-frame transparency,
// lossless for the palette), next to the raw quantized frames.
//
// Speeds are Google Benchmark figures (frames per second as a rate counter); after the runs a
// table gives sizes, PSNR against the quantized frames and the ratios to smc and GIF.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "container/chunk_reader.h"
#include "container/memory_media_source.h"
#include "container/stream_headers.h"
#include "encoder/gop_planner.h"
#include "encoder/media_encoder.h"
#include "encoder/png_sequence_reader.h"
#include "encoder/video_stream_encoder.h"
#include "platform/memory/memory_palette_screen.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace velmora::encoder {
namespace {

// The quantized frames of the clip, in display order, with the palette each is shown in.
struct Clip {
  int width = 0;
  int height = 0;
  double fps = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<Palette> palettes;
  int palette_changes = 0;
};

bool LoadClip(const std::string& path, Clip& clip) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  MemoryMediaSource source(MemoryMediaSource::kView, file);
  MemoryPaletteScreen screen;
  screen.SetMode(24, false);
  VideoPalette palette(screen);
  VideoDecoder decoder;
  decoder.SetPalette(&palette);
  ChunkHeader header;
  std::vector<std::uint8_t> payload;
  const auto keep = [&]() {
    const std::uint8_t* plane = decoder.output_frame();
    clip.frames.emplace_back(plane, plane + static_cast<std::size_t>(clip.width) *
                                                static_cast<std::size_t>(clip.height));
    Palette shown;
    shown.size = 256;
    for (std::size_t i = 0; i < 256; ++i) {
      const ColourEntry& c = palette.bitmap_info()->colours[i];
      shown.colours[i] = {c.red, c.green, c.blue};
    }
    if (clip.palettes.empty() || clip.palettes.back().colours != shown.colours) {
      ++clip.palette_changes;
    }
    clip.palettes.push_back(shown);
  };
  while (ReadChunkHeader(source, header)) {
    payload.resize(header.length);
    if (source.Read(payload) != header.length) return false;
    if (header.type == ChunkFileHeader && payload.size() >= 5) decoder.SetFormatVersion(payload[4]);
    if (header.type == ChunkVideoHeader) {
      const VideoStreamHeader video = ParseVideoStreamHeader(payload);
      clip.width = video.width;
      clip.height = video.height;
      clip.fps = video.frame_rate_code / 5.0;
      if (decoder.SetupVideoStream(video.stream_kind, video.width, video.height) !=
          VideoStatus::kOk) {
        return false;
      }
    }
    if (header.type == ChunkKeyFrame || header.type == ChunkPFrame || header.type == ChunkBFrame) {
      const FrameKind kind = header.type == ChunkKeyFrame ? FrameKind::kKey
                             : header.type == ChunkPFrame ? FrameKind::kP
                                                          : FrameKind::kB;
      if (decoder.DecodeVideoFrame(kind, payload).ready) keep();
    }
  }
  if (decoder.has_b_frames() && decoder.FlushHeldFrame()) keep();
  return !clip.frames.empty();
}

const Clip& TheClip() {
  static const Clip clip = [] {
    Clip c;
    if (!LoadClip(VELMORA_DEMO_CLIP, c))
      std::fprintf(stderr, "cannot read %s\n", VELMORA_DEMO_CLIP);
    return c;
  }();
  return clip;
}

double Psnr(double squared_error, double samples) {
  if (squared_error <= 0) return INFINITY;
  return 10.0 * std::log10(255.0 * 255.0 * samples / squared_error);
}

double SquaredError(const Clip& clip, std::size_t frame, const std::uint8_t* shown,
                    const std::uint32_t* shown_palette) {
  double error = 0;
  const Palette& palette = clip.palettes[frame];
  const auto& want = clip.frames[frame];
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Rgb a = palette.colours[want[i]];
    Rgb b;
    if (shown_palette != nullptr) {
      const std::uint32_t argb = shown_palette[shown[i]];
      b = {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
           static_cast<std::uint8_t>(argb)};
    } else {
      b = palette.colours[shown[i]];
    }
    error += ColourDistance2(a, b);
  }
  return error;
}

struct Result {
  std::size_t bytes = 0;
  double psnr = 0;
};

// Our frame coder on the quantized frames (no quantizing: the clip's palettes are used as
// they are, one palette epoch per change).
Result CodeVlm(const Clip& clip, int b_frames, int quality) {
  const bool b_stream = b_frames > 0;
  VideoStreamEncoder stream(clip.width, clip.height, 3, b_stream);
  GopPlanner gop(b_frames);
  std::vector<PlannedFrame> planned(clip.frames.size());
  std::shared_ptr<PaletteEpoch> epoch;
  std::vector<bool> starts(clip.frames.size(), false);
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    if (!epoch || epoch->palette.colours != clip.palettes[i].colours) {
      epoch = std::make_shared<PaletteEpoch>();
      epoch->id = static_cast<int>(i);
      epoch->palette = clip.palettes[i];
      epoch->palette.size = 240;
      epoch->near.Build(epoch->palette, quality >= 100 ? 0 : (100 - quality) * 0.6);
      starts[i] = true;
    }
    planned[i].display_index = i;
    planned[i].indices = clip.frames[i];
    planned[i].epoch = epoch;
  }
  Result result;
  double error = 0;
  FrameChunk chunk;
  std::vector<std::uint8_t> picture;
  const auto code = [&](const std::vector<GopPlanner::Slot>& slots) {
    for (const auto& slot : slots) {
      stream.Encode(planned[slot.display_index], slot.kind, chunk, picture);
      result.bytes += chunk.payload.size() + 6;  // with its chunk header
      error += SquaredError(clip, slot.display_index, picture.data(), nullptr);
    }
  };
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    code(gop.Push(i, starts[i] || i % 120 == 0));
  }
  code(gop.Finish());
  result.psnr = Psnr(error, static_cast<double>(clip.frames.size()) * clip.width * clip.height * 3);
  return result;
}

// An FFmpeg encoder (smc or GIF) on the same pal8 frames; PSNR from FFmpeg's own decoder.
Result CodeFfmpeg(const Clip& clip, AVCodecID id, bool measure) {
  Result result;
  const AVCodec* codec = avcodec_find_encoder(id);
  const AVCodec* decoder_codec = avcodec_find_decoder(id);
  if (codec == nullptr || decoder_codec == nullptr) return result;
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = clip.width;
  encoder->height = clip.height;
  encoder->pix_fmt = AV_PIX_FMT_PAL8;
  encoder->time_base = {1, static_cast<int>(clip.fps)};
  encoder->gop_size = 120;
  AVCodecContext* decoder = avcodec_alloc_context3(decoder_codec);
  decoder->width = clip.width;
  decoder->height = clip.height;
  if (avcodec_open2(encoder, codec, nullptr) < 0 ||
      avcodec_open2(decoder, decoder_codec, nullptr) < 0) {
    avcodec_free_context(&encoder);
    avcodec_free_context(&decoder);
    return result;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_PAL8;
  frame->width = clip.width;
  frame->height = clip.height;
  av_frame_get_buffer(frame, 0);
  AVFrame* decoded = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  double error = 0;
  std::size_t decoded_frames = 0;
  std::vector<std::uint32_t> argb(256);
  const auto drain = [&]() {
    while (avcodec_receive_packet(encoder, packet) == 0) {
      result.bytes += static_cast<std::size_t>(packet->size);
      if (measure) {
        // The palette travels beside the packets (as a container would carry it).
        const std::size_t index = std::min(decoded_frames, clip.frames.size() - 1);
        std::uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, 1024);
        for (std::size_t i = 0; i < 256; ++i) {
          const Rgb c = clip.palettes[index].colours[i];
          const std::uint32_t v =
              0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
          std::memcpy(side + i * 4, &v, 4);
        }
        if (avcodec_send_packet(decoder, packet) == 0) {
          while (avcodec_receive_frame(decoder, decoded) == 0) {
            const std::size_t shown = std::min(decoded_frames, clip.frames.size() - 1);
            if (decoded->format == AV_PIX_FMT_PAL8) {
              std::vector<std::uint8_t> plane(static_cast<std::size_t>(clip.width) *
                                              static_cast<std::size_t>(clip.height));
              for (int y = 0; y < clip.height; ++y) {
                std::memcpy(plane.data() + y * clip.width,
                            decoded->data[0] + y * decoded->linesize[0],
                            static_cast<std::size_t>(clip.width));
              }
              error += SquaredError(clip, shown, plane.data(),
                                    reinterpret_cast<const std::uint32_t*>(decoded->data[1]));
            } else {
              // 32-bit pixels in native order (the GIF decoder's output): 0xAARRGGBB.
              const Palette& palette = clip.palettes[shown];
              for (int y = 0; y < clip.height; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(decoded->data[0] +
                                                                         y * decoded->linesize[0]);
                for (int x = 0; x < clip.width; ++x) {
                  const std::uint32_t v = row[x];
                  const Rgb got{static_cast<std::uint8_t>(v >> 16),
                                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
                  error += ColourDistance2(
                      palette.colours[clip.frames[shown]
                                                 [static_cast<std::size_t>(y * clip.width + x)]],
                      got);
                }
              }
            }
            ++decoded_frames;
          }
        }
      }
      av_packet_unref(packet);
    }
  };
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < clip.height; ++y) {
      std::memcpy(frame->data[0] + y * frame->linesize[0], clip.frames[i].data() + y * clip.width,
                  static_cast<std::size_t>(clip.width));
    }
    for (std::size_t c = 0; c < 256; ++c) {
      const Rgb colour = clip.palettes[i].colours[c];
      argb[c] =
          0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
    }
    std::memcpy(frame->data[1], argb.data(), 1024);
    frame->pts = static_cast<std::int64_t>(i);
    if (avcodec_send_frame(encoder, frame) == 0) drain();
  }
  avcodec_send_frame(encoder, nullptr);
  drain();
  if (measure) {
    result.psnr =
        decoded_frames == clip.frames.size()
            ? Psnr(error, static_cast<double>(clip.frames.size()) * clip.width * clip.height * 3)
            : 0;
  }
  av_packet_free(&packet);
  av_frame_free(&decoded);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  avcodec_free_context(&decoder);
  return result;
}

void SetRates(benchmark::State& state, const Result& result) {
  const double frames = static_cast<double>(TheClip().frames.size());
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(result.bytes);
}

void BM_VlmLossless(benchmark::State& state) {
  Result result;
  for (auto _ : state) result = CodeVlm(TheClip(), static_cast<int>(state.range(0)), 100);
  SetRates(state, result);
}
BENCHMARK(BM_VlmLossless)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_VlmQuality90(benchmark::State& state) {
  Result result;
  for (auto _ : state) result = CodeVlm(TheClip(), 2, 90);
  SetRates(state, result);
}
BENCHMARK(BM_VlmQuality90)->Unit(benchmark::kMillisecond);

void BM_FfmpegSmc(benchmark::State& state) {
  Result result;
  for (auto _ : state) result = CodeFfmpeg(TheClip(), AV_CODEC_ID_SMC, false);
  SetRates(state, result);
}
BENCHMARK(BM_FfmpegSmc)->Unit(benchmark::kMillisecond);

void BM_FfmpegGif(benchmark::State& state) {
  Result result;
  for (auto _ : state) result = CodeFfmpeg(TheClip(), AV_CODEC_ID_GIF, false);
  SetRates(state, result);
}
BENCHMARK(BM_FfmpegGif)->Unit(benchmark::kMillisecond);

// The whole road of `vlm encode`: PNG files in, quantizing, scene cuts, coding, file out.
void BM_VlmEncodeFromPng(benchmark::State& state) {
  const Clip& clip = TheClip();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "velmora-encoder-bench";
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    RgbImage image;
    image.Resize(clip.width, clip.height);
    for (std::size_t p = 0; p < clip.frames[i].size(); ++p) {
      const Rgb c = clip.palettes[i].colours[clip.frames[i][p]];
      image.pixels[p * 3] = c.r;
      image.pixels[p * 3 + 1] = c.g;
      image.pixels[p * 3 + 2] = c.b;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.png", i);
    WritePngFile((dir / name).string(), image);
  }
  EncodeOptions options;
  options.input = (dir / "%04d.png").string();
  options.output = (dir / "out.vlm").string();
  options.fps = clip.fps;
  options.b_frames = 2;
  EncodeSummary summary;
  for (auto _ : state) EncodeMedia(options, nullptr, summary);
  SetRates(state, {summary.file_bytes, summary.psnr_quantized});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VlmEncodeFromPng)->Unit(benchmark::kMillisecond)->Iterations(2);

// Frames per second of one call, timed here so that the table's speed ratios come from this
// run.
template <typename Code>
double FramesPerSecond(const Clip& clip, Code code) {
  const auto start = std::chrono::steady_clock::now();
  code();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(clip.frames.size()) / seconds;
}

void PrintComparison() {
  const Clip& clip = TheClip();
  const std::size_t pixels =
      static_cast<std::size_t>(clip.width) * static_cast<std::size_t>(clip.height);
  const std::size_t raw =
      clip.frames.size() * pixels + static_cast<std::size_t>(clip.palette_changes) * 768;
  const Result smc = CodeFfmpeg(clip, AV_CODEC_ID_SMC, true);
  const Result gif = CodeFfmpeg(clip, AV_CODEC_ID_GIF, true);
  const Result lossless = CodeVlm(clip, 2, 100);
  const Result lossless_p = CodeVlm(clip, 0, 100);
  // Our smallest file whose PSNR is at least smc's.
  Result matched = lossless;
  int matched_quality = 100;
  for (int q = 99; q >= 40; --q) {
    const Result r = CodeVlm(clip, 2, q);
    if (r.psnr < smc.psnr) break;
    if (r.bytes < matched.bytes) {
      matched = r;
      matched_quality = q;
    }
  }
  std::printf("\nSame input: %zu quantized frames of %dx%d, %d palettes\n", clip.frames.size(),
              clip.width, clip.height, clip.palette_changes);
  std::printf("%-34s %10s %10s %9s\n", "coding", "bytes", "PSNR dB", "vs raw");
  const auto row = [&](const char* name, const Result& r) {
    std::printf("%-34s %10zu %10.2f %8.1f%%\n", name, r.bytes, r.psnr,
                100.0 * static_cast<double>(r.bytes) / static_cast<double>(raw));
  };
  std::printf("%-34s %10zu %10s %8.1f%%\n", "raw quantized frames + palettes", raw, "exact", 100.0);
  row("GIF (FFmpeg), lossless", gif);
  row("vlm lossless, B frames", lossless);
  row("vlm lossless, no B frames", lossless_p);
  row("smc (FFmpeg)", smc);
  char name[64];
  std::snprintf(name, sizeof name, "vlm --quality %d (PSNR >= smc)", matched_quality);
  row(name, matched);
  std::printf("size: vlm lossless / GIF %.3f, vlm at smc's PSNR / smc %.3f\n",
              static_cast<double>(lossless.bytes) / static_cast<double>(gif.bytes),
              static_cast<double>(matched.bytes) / static_cast<double>(smc.bytes));
  const double smc_fps = FramesPerSecond(clip, [&] { CodeFfmpeg(clip, AV_CODEC_ID_SMC, false); });
  const double gif_fps = FramesPerSecond(clip, [&] { CodeFfmpeg(clip, AV_CODEC_ID_GIF, false); });
  const double vlm_fps = FramesPerSecond(clip, [&] { CodeVlm(clip, 2, 100); });
  const double vlm_p_fps = FramesPerSecond(clip, [&] { CodeVlm(clip, 0, 100); });
  std::printf("speed (frames/s): smc %.0f, GIF %.0f, vlm lossless B %.0f, vlm lossless P %.0f\n",
              smc_fps, gif_fps, vlm_fps, vlm_p_fps);
  std::printf("speed ratios: vlm B / smc %.2f, vlm P / smc %.2f, vlm B / GIF %.2f\n",
              vlm_fps / smc_fps, vlm_p_fps / smc_fps, vlm_fps / gif_fps);
}

}  // namespace
}  // namespace velmora::encoder

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::encoder::PrintComparison();
  return 0;
}
