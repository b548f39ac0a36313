// Decoded samples per second of our G.726 and IMA chunk decoders beside spandsp's G.726 and
// DVI4 decoders and libavcodec's adpcm_g726, measured as a player uses them: one iteration
// decodes the whole speech signal chunk by chunk (1024 samples) into one reused chunk buffer,
// every chunk from a full reset. libavcodec's only full reset is a new context per chunk;
// spandsp's is g726_init on the same state. Items/s = output samples/s.
//
// The signal is $VELMORA_BENCH_SPEECH (raw 16-bit mono PCM at 8000 Hz; bench/run.sh speaks
// it with espeak-ng), else a synthetic voice-band signal; the context line says which. The
// G.726 stream is spandsp's encoding of it, reset at every chunk; IMA chunks are our
// encoder's, and spandsp decodes the same code words. Ratios: bench/table.py.
#include <benchmark/benchmark.h>
// The state objects on the stack, as a direct harness keeps them.
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/g726_encoder.h"
#include "audio/ima_decoder.h"
#include "audio/ima_encoder.h"
#include "bench/audio/speech_signal.h"

namespace velmora {
namespace {

constexpr std::size_t kChunk = 1024;

const SpeechSignal& Speech() {
  static const SpeechSignal signal = LoadSpeechSignal(kChunk);
  return signal;
}

std::span<const std::int16_t> ChunkOf(std::size_t chunk) {
  return std::span(Speech().pcm).subspan(chunk * kChunk, kChunk);
}

std::size_t ChunkCount() {
  return Speech().pcm.size() / kChunk;
}

// Chunks laid end to end, each `bytes` long.
struct ChunkStream {
  std::vector<std::uint8_t> bytes;
  std::size_t chunk_bytes = 0;
  std::span<const std::uint8_t> chunk(std::size_t i) const {
    return std::span(bytes).subspan(i * chunk_bytes, chunk_bytes);
  }
};

// spandsp's G.726-24 encoding, MSB first, reset at every chunk: the bare layout's code bytes.
const ChunkStream& G726Bare() {
  static const ChunkStream stream = [] {
    ChunkStream s;
    s.chunk_bytes = 3 * kChunk / 8;
    g726_state_t encoder;
    std::vector<std::uint8_t> out(s.chunk_bytes + 16);
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      g726_init(&encoder, 24000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
      const int bytes = g726_encode(&encoder, out.data(), ChunkOf(c).data(), kChunk);
      s.bytes.insert(s.bytes.end(), out.begin(), out.begin() + bytes);
    }
    return s;
  }();
  return stream;
}

// Our encoder's primed chunks, each padded to the longest so that they lie at a fixed stride.
const ChunkStream& G726Primed() {
  static const ChunkStream stream = [] {
    ChunkStream s;
    s.chunk_bytes = G726PrimedChunkBytes(kChunk, 0);
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      std::vector<std::uint8_t> chunk(s.chunk_bytes);
      EncodeG726PrimedChunk(ChunkOf(c), ChunkOf(c)[0], chunk);
      s.bytes.insert(s.bytes.end(), chunk.begin(), chunk.end());
    }
    return s;
  }();
  return stream;
}

ImaChunkLayout ImaLayout(std::uint32_t width, bool doubled) {
  return {width, 1, 0, doubled};
}

// Our IMA chunks of 1024 output samples (512 code words with rate doubling).
const ChunkStream& Ima(std::uint32_t width, bool doubled) {
  static std::vector<ChunkStream> streams(12);
  ChunkStream& s = streams[width * 2 + (doubled ? 1 : 0)];
  if (s.bytes.empty()) {
    const ImaChunkLayout layout = ImaLayout(width, doubled);
    s.chunk_bytes = ImaChunkBytes(kChunk, layout);
    ImaEncoder encoder;
    std::vector<std::uint8_t> chunk(s.chunk_bytes);
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      encoder.EncodeChunk(ChunkOf(c), {}, layout, chunk);
      s.bytes.insert(s.bytes.end(), chunk.begin(), chunk.end());
    }
  }
  return s;
}

// The 4-bit chunks' start states and code words as DVI4 packets: the predictor big-endian,
// the step index, a spare byte, then two code words per byte, high nibble first.
const ChunkStream& Dvi4() {
  static const ChunkStream stream = [] {
    const ChunkStream& ima = Ima(4, false);
    ChunkStream s;
    s.chunk_bytes = 4 + kChunk / 2;
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      const auto chunk = ima.chunk(c);
      // Our chunk: 4 flag bits, the predictor's high byte, a 7-bit step index, code words.
      const auto high = static_cast<std::uint8_t>((chunk[0] << 4) | (chunk[1] >> 4));
      const auto index = static_cast<std::uint8_t>(((chunk[1] & 0x0F) << 3) | (chunk[2] >> 5));
      s.bytes.insert(s.bytes.end(), {high, 0, index, 0});
      for (std::size_t byte = 0; byte < kChunk / 2; ++byte) {
        // Code words start at bit 19: byte k of the packet is bits 19 + 8k ... 26 + 8k.
        const std::size_t bit = 19 + 8 * byte;
        const std::uint32_t window = (std::uint32_t{chunk[bit / 8]} << 8) | chunk[bit / 8 + 1];
        s.bytes.push_back(static_cast<std::uint8_t>(window >> (8 - bit % 8)));
      }
    }
    return s;
  }();
  return stream;
}

void Done(benchmark::State& state, std::int64_t samples_per_pass) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * samples_per_pass);
}

void BM_G726Bare_velmora(benchmark::State& state) {
  const ChunkStream& s = G726Bare();
  G726Decoder decoder;
  std::vector<std::int16_t> out(kChunk);
  const auto bytes = std::as_writable_bytes(std::span(out));
  for (auto _ : state) {
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      benchmark::DoNotOptimize(decoder.DecodeBareChunk(s.chunk(c), kChunk, 16, bytes, false));
      benchmark::ClobberMemory();
    }
  }
  Done(state, static_cast<std::int64_t>(ChunkCount() * kChunk));
}
BENCHMARK(BM_G726Bare_velmora);

void BM_G726Primed_velmora(benchmark::State& state) {
  const ChunkStream& s = G726Primed();
  G726Decoder decoder;
  std::vector<std::int16_t> out(kChunk);
  const auto bytes = std::as_writable_bytes(std::span(out));
  for (auto _ : state) {
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      benchmark::DoNotOptimize(decoder.DecodePrimedChunk(s.chunk(c), kChunk, 16, bytes, false));
      benchmark::ClobberMemory();
    }
  }
  Done(state, static_cast<std::int64_t>(ChunkCount() * kChunk));
}
BENCHMARK(BM_G726Primed_velmora);

void BM_G726_spandsp(benchmark::State& state) {
  const ChunkStream& s = G726Bare();
  g726_state_t decoder;
  std::vector<std::int16_t> out(kChunk + 16);
  for (auto _ : state) {
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      g726_init(&decoder, 24000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
      benchmark::DoNotOptimize(
          g726_decode(&decoder, out.data(), s.chunk(c).data(), static_cast<int>(s.chunk_bytes)));
      benchmark::ClobberMemory();
    }
  }
  Done(state, static_cast<std::int64_t>(ChunkCount() * kChunk));
}
BENCHMARK(BM_G726_spandsp);

// One libavcodec decoder context; the frame's samples are copied into the chunk buffer.
class LibavDecoder {
 public:
  explicit LibavDecoder(AVCodecID id, int bits_per_coded_sample) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return;
    context_ = avcodec_alloc_context3(codec);
    av_channel_layout_default(&context_->ch_layout, 1);
    context_->sample_rate = 8000;
    context_->bits_per_coded_sample = bits_per_coded_sample;
    if (avcodec_open2(context_, codec, nullptr) != 0) return;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~LibavDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  LibavDecoder(const LibavDecoder&) = delete;
  LibavDecoder& operator=(const LibavDecoder&) = delete;

  // Samples decoded into `out` (at most out.size()), or -1.
  int DecodeInto(std::span<const std::uint8_t> packet, std::span<std::int16_t> out) {
    if (frame_ == nullptr) return -1;
    packet_->data = const_cast<std::uint8_t*>(packet.data());
    packet_->size = static_cast<int>(packet.size());
    if (avcodec_send_packet(context_, packet_) != 0) return -1;
    std::size_t total = 0;
    while (avcodec_receive_frame(context_, frame_) == 0) {
      const std::size_t n =
          std::min(static_cast<std::size_t>(frame_->nb_samples), out.size() - total);
      std::memcpy(out.data() + total, frame_->data[0], n * 2);
      total += n;
      av_frame_unref(frame_);
    }
    return static_cast<int>(total);
  }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

// A new context per chunk: libavcodec's flush keeps the predictor, so this is its only full
// reset, which the bare layout asks for.
void BM_G726_ffmpeg_new_context(benchmark::State& state) {
  const ChunkStream& s = G726Bare();
  std::vector<std::int16_t> out(kChunk);
  for (auto _ : state) {
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      LibavDecoder decoder(AV_CODEC_ID_ADPCM_G726, 3);
      if (decoder.DecodeInto(s.chunk(c), out) < 0) {
        state.SkipWithError("libavcodec's adpcm_g726 failed");
        return;
      }
      benchmark::ClobberMemory();
    }
  }
  Done(state, static_cast<std::int64_t>(ChunkCount() * kChunk));
}
BENCHMARK(BM_G726_ffmpeg_new_context);

void BM_Ima_velmora(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const bool doubled = state.range(1) != 0;
  const ChunkStream& s = Ima(width, doubled);
  ImaDecoder decoder;
  decoder.SetStreamFormat(width, 1);
  std::vector<std::int16_t> out(kChunk);
  for (auto _ : state) {
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      benchmark::DoNotOptimize(decoder.DecodeImaChunk(s.chunk(c), out, kChunk, 16, doubled));
      benchmark::ClobberMemory();
    }
  }
  Done(state, static_cast<std::int64_t>(ChunkCount() * kChunk));
}
BENCHMARK(BM_Ima_velmora)
    ->ArgNames({"bits", "doubled"})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({4, 1});

void BM_Ima4_spandsp_dvi4(benchmark::State& state) {
  const ChunkStream& s = Dvi4();
  ima_adpcm_state_t decoder;
  ima_adpcm_init(&decoder, IMA_ADPCM_DVI4, 0);
  std::vector<std::int16_t> out(kChunk + 16);
  for (auto _ : state) {
    for (std::size_t c = 0; c < ChunkCount(); ++c) {
      benchmark::DoNotOptimize(ima_adpcm_decode(&decoder, out.data(), s.chunk(c).data(),
                                                static_cast<int>(s.chunk_bytes)));
      benchmark::ClobberMemory();
    }
  }
  Done(state, static_cast<std::int64_t>(ChunkCount() * kChunk));
}
BENCHMARK(BM_Ima4_spandsp_dvi4);

// Samples in which our decoders and the third-party ones disagree on these very streams: the
// speed figures compare decoders that give the same output.
std::string Agreement() {
  std::size_t g726_differ = 0;
  std::size_t ima_differ = 0;
  G726Decoder ours;
  g726_state_t theirs;
  ImaDecoder ima;
  ima.SetStreamFormat(4, 1);
  ima_adpcm_state_t dvi4;
  ima_adpcm_init(&dvi4, IMA_ADPCM_DVI4, 0);
  std::vector<std::int16_t> a(kChunk);
  std::vector<std::int16_t> b(kChunk + 16);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    ours.DecodeBareChunk(G726Bare().chunk(c), kChunk, 16, std::as_writable_bytes(std::span(a)),
                         false);
    g726_init(&theirs, 24000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    g726_decode(&theirs, b.data(), G726Bare().chunk(c).data(),
                static_cast<int>(G726Bare().chunk_bytes));
    for (std::size_t i = 0; i < kChunk; ++i) g726_differ += a[i] != b[i];
    ima.DecodeImaChunk(Ima(4, false).chunk(c), a, kChunk, 16, false);
    ima_adpcm_decode(&dvi4, b.data(), Dvi4().chunk(c).data(), static_cast<int>(Dvi4().chunk_bytes));
    for (std::size_t i = 0; i < kChunk; ++i) ima_differ += a[i] != b[i];
  }
  return "G.726 vs spandsp " + std::to_string(g726_differ) + ", IMA-4 vs spandsp DVI4 " +
         std::to_string(ima_differ) + " of " + std::to_string(ChunkCount() * kChunk) +
         " samples differ";
}

// One pass of a workload for callgrind to count (--count NAME); names: --list-counts.
struct Counted {
  const char* name;
  std::int64_t (*pass)();
};

std::int64_t CountG726Bare() {
  G726Decoder decoder;
  std::vector<std::int16_t> out(kChunk);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    decoder.DecodeBareChunk(G726Bare().chunk(c), kChunk, 16, std::as_writable_bytes(std::span(out)),
                            false);
  }
  return static_cast<std::int64_t>(ChunkCount() * kChunk);
}

std::int64_t CountG726Spandsp() {
  g726_state_t decoder;
  std::vector<std::int16_t> out(kChunk + 16);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    g726_init(&decoder, 24000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    g726_decode(&decoder, out.data(), G726Bare().chunk(c).data(),
                static_cast<int>(G726Bare().chunk_bytes));
  }
  return static_cast<std::int64_t>(ChunkCount() * kChunk);
}

std::int64_t CountG726Ffmpeg() {
  std::vector<std::int16_t> out(kChunk);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    LibavDecoder decoder(AV_CODEC_ID_ADPCM_G726, 3);
    decoder.DecodeInto(G726Bare().chunk(c), out);
  }
  return static_cast<std::int64_t>(ChunkCount() * kChunk);
}

std::int64_t CountIma4() {
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  std::vector<std::int16_t> out(kChunk);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    decoder.DecodeImaChunk(Ima(4, false).chunk(c), out, kChunk, 16, false);
  }
  return static_cast<std::int64_t>(ChunkCount() * kChunk);
}

std::int64_t CountIma4Doubled() {
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  std::vector<std::int16_t> out(kChunk);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    decoder.DecodeImaChunk(Ima(4, true).chunk(c), out, kChunk, 16, true);
  }
  return static_cast<std::int64_t>(ChunkCount() * kChunk);
}

std::int64_t CountIma4Spandsp() {
  ima_adpcm_state_t decoder;
  ima_adpcm_init(&decoder, IMA_ADPCM_DVI4, 0);
  std::vector<std::int16_t> out(kChunk + 16);
  for (std::size_t c = 0; c < ChunkCount(); ++c) {
    ima_adpcm_decode(&decoder, out.data(), Dvi4().chunk(c).data(),
                     static_cast<int>(Dvi4().chunk_bytes));
  }
  return static_cast<std::int64_t>(ChunkCount() * kChunk);
}

constexpr Counted kCounted[] = {
    {"g726_bare_velmora", CountG726Bare},         {"g726_spandsp", CountG726Spandsp},
    {"g726_ffmpeg_new_context", CountG726Ffmpeg}, {"ima4_velmora", CountIma4},
    {"ima4_doubled_velmora", CountIma4Doubled},   {"ima4_spandsp_dvi4", CountIma4Spandsp},
};

}  // namespace
}  // namespace velmora

// What callgrind is told to count (--toggle-collect=velmora_counted_pass): set-up, the streams
// and the first touch of every table, happen before it.
extern "C" [[gnu::noinline]] std::int64_t velmora_counted_pass(std::int64_t (*pass)()) {
  return pass();
}

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  if (argc == 2 && std::strcmp(argv[1], "--list-counts") == 0) {
    for (const auto& counted : velmora::kCounted) std::printf("%s\n", counted.name);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
    for (const auto& counted : velmora::kCounted) {
      if (std::strcmp(argv[2], counted.name) != 0) continue;
      counted.pass();  // streams made, tables touched
      std::printf("%s samples %lld\n", counted.name,
                  static_cast<long long>(velmora_counted_pass(counted.pass)));
      return 0;
    }
    std::fprintf(stderr, "unknown workload %s (see --list-counts)\n", argv[2]);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("signal", velmora::Speech().source);
  benchmark::AddCustomContext("agreement", velmora::Agreement());
  benchmark::AddCustomContext("libavcodec", LIBAVCODEC_IDENT);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
