// Decoded samples per second on 1024-sample chunks: our G.726 and IMA chunk decoders beside
// spandsp's G.726 24 kbit/s and DVI4 decoders and libavcodec's adpcm_g726, adpcm_ima_qt and
// adpcm_swf, all on the same code streams. Prints our rate over each baseline's at the end.
#include <benchmark/benchmark.h>
#include <spandsp.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/g726_encoder.h"
#include "audio/ima_decoder.h"
#include "audio/ima_encoder.h"

namespace velmora {
namespace {

constexpr std::size_t kChunk = 1024;
constexpr int kChunks = 16;  // distinct chunks cycled through, so no branch history repeats

// A voice-band test signal: a few partials under a slow envelope.
std::vector<std::int16_t> Signal(std::size_t count, double phase) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) + phase;
    const double envelope = 0.55 + 0.45 * std::sin(t * 0.0021);
    const double v = 7000 * std::sin(t * 0.117) + 3000 * std::sin(t * 0.41 + 1) +
                     1500 * std::sin(t * 0.93 + phase) + 600 * std::sin(t * 2.3);
    samples[i] = static_cast<std::int16_t>(v * envelope);
  }
  return samples;
}

struct Streams {
  std::vector<std::vector<std::uint8_t>> g726_bare;    // 1024 code words, 384 bytes
  std::vector<std::vector<std::uint8_t>> g726_primed;  // flag byte, initial value, 384 bytes
  std::vector<std::vector<std::uint8_t>> ima4;         // our chunk: flags, start state, codes
  std::vector<std::vector<std::uint8_t>> ima4_half;    // 512 code words, played doubled
  std::vector<std::uint8_t> ima4_start;                // start state of each ima4 chunk
};

// The 4-bit code words of an IMA chunk of ours: they start at bit 19.
std::vector<std::uint8_t> Nibbles(const std::vector<std::uint8_t>& chunk, std::size_t count) {
  std::vector<std::uint8_t> codes(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      const std::size_t bit = 19 + i * 4 + b;
      v = (v << 1) | ((chunk[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    codes[i] = static_cast<std::uint8_t>(v);
  }
  return codes;
}

const Streams& TheStreams() {
  static const Streams streams = [] {
    Streams s;
    ImaEncoder ima;
    for (int c = 0; c < kChunks; ++c) {
      const auto pcm = Signal(kChunk, c * 977.0);
      std::vector<std::uint8_t> bare(G726CodeBytes(kChunk));
      EncodeG726BareChunk(pcm, bare);
      s.g726_bare.push_back(bare);
      std::vector<std::uint8_t> primed(G726PrimedChunkBytes(kChunk, pcm[0]));
      EncodeG726PrimedChunk(pcm, pcm[0], primed);
      s.g726_primed.push_back(primed);
      const ImaChunkLayout layout{4, 1, 0, false};
      std::vector<std::uint8_t> chunk(ImaChunkBytes(kChunk, layout));
      ima.EncodeChunk(pcm, {}, layout, chunk);
      s.ima4.push_back(chunk);
      const ImaChunkLayout doubled{4, 1, 0, true};
      std::vector<std::uint8_t> half(ImaChunkBytes(kChunk, doubled));
      ima.EncodeChunk(pcm, {}, doubled, half);
      s.ima4_half.push_back(half);
    }
    return s;
  }();
  return streams;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kChunk));
}

void BM_DecodeBareChunk(benchmark::State& state) {
  const auto& streams = TheStreams().g726_bare;
  G726Decoder decoder;
  std::vector<std::int16_t> out(kChunk);
  const auto bytes = std::as_writable_bytes(std::span(out));
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        decoder.DecodeBareChunk(streams[static_cast<std::size_t>(c)], kChunk, 16, bytes, false));
    benchmark::ClobberMemory();
    c = (c + 1) % kChunks;
  }
  Report(state);
}
BENCHMARK(BM_DecodeBareChunk);

void BM_DecodePrimedChunk(benchmark::State& state) {
  const auto& streams = TheStreams().g726_primed;
  G726Decoder decoder;
  std::vector<std::int16_t> out(kChunk);
  const auto bytes = std::as_writable_bytes(std::span(out));
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        decoder.DecodePrimedChunk(streams[static_cast<std::size_t>(c)], kChunk, 16, bytes, false));
    benchmark::ClobberMemory();
    c = (c + 1) % kChunks;
  }
  Report(state);
}
BENCHMARK(BM_DecodePrimedChunk);

void BM_DecodeImaChunk(benchmark::State& state) {
  const bool interpolate = state.range(0) != 0;
  const auto& streams = interpolate ? TheStreams().ima4_half : TheStreams().ima4;
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  std::vector<std::int16_t> out(kChunk);
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        decoder.DecodeImaChunk(streams[static_cast<std::size_t>(c)], out, kChunk, 16, interpolate));
    benchmark::ClobberMemory();
    c = (c + 1) % kChunks;
  }
  Report(state);
}
BENCHMARK(BM_DecodeImaChunk)->ArgName("interpolate")->Arg(0)->Arg(1);

void BM_SpandspG726(benchmark::State& state) {
  const auto& streams = TheStreams().g726_bare;
  g726_state_t* decoder = g726_init(nullptr, 24000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
  std::vector<std::int16_t> out(kChunk);
  int c = 0;
  for (auto _ : state) {
    // A fresh coder per chunk, as the bare layout asks.
    g726_init(decoder, 24000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    const auto& chunk = streams[static_cast<std::size_t>(c)];
    benchmark::DoNotOptimize(
        g726_decode(decoder, out.data(), chunk.data(), static_cast<int>(chunk.size())));
    benchmark::ClobberMemory();
    c = (c + 1) % kChunks;
  }
  g726_free(decoder);
  Report(state);
}
BENCHMARK(BM_SpandspG726);

void BM_SpandspDvi4(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> packets;
  for (const auto& chunk : TheStreams().ima4) {
    // Same start state and code words: the predictor as a 16-bit value, the index, a spare.
    const auto codes = Nibbles(chunk, kChunk);
    const auto high = static_cast<std::uint8_t>((chunk[0] << 4) | (chunk[1] >> 4));
    const auto index = static_cast<std::uint8_t>(((chunk[1] & 0x0F) << 3) | (chunk[2] >> 5));
    std::vector<std::uint8_t> packet = {high, 0, index, 0};
    for (std::size_t i = 0; i < kChunk; i += 2)
      packet.push_back(static_cast<std::uint8_t>((codes[i] << 4) | codes[i + 1]));
    packets.push_back(packet);
  }
  ima_adpcm_state_t* decoder = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
  std::vector<std::int16_t> out(kChunk);
  int c = 0;
  for (auto _ : state) {
    const auto& packet = packets[static_cast<std::size_t>(c)];
    benchmark::DoNotOptimize(
        ima_adpcm_decode(decoder, out.data(), packet.data(), static_cast<int>(packet.size())));
    benchmark::ClobberMemory();
    c = (c + 1) % kChunks;
  }
  ima_adpcm_free(decoder);
  Report(state);
}
BENCHMARK(BM_SpandspDvi4);

// One libavcodec decoder, fed one packet per iteration; the frame is reused.
class LibavDecoder {
 public:
  LibavDecoder(AVCodecID id, int bits_per_coded_sample) {
    const AVCodec* codec = avcodec_find_decoder(id);
    context_ = avcodec_alloc_context3(codec);
    av_channel_layout_default(&context_->ch_layout, 1);
    context_->sample_rate = 8000;
    context_->bits_per_coded_sample = bits_per_coded_sample;
    ok_ = avcodec_open2(context_, codec, nullptr) == 0;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~LibavDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  bool ok() const { return ok_; }
  int Decode(std::vector<std::uint8_t>& padded, std::size_t size) {
    packet_->data = padded.data();
    packet_->size = static_cast<int>(size);
    int samples = 0;
    if (avcodec_send_packet(context_, packet_) != 0) return -1;
    while (avcodec_receive_frame(context_, frame_) == 0) samples += frame_->nb_samples;
    return samples;
  }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool ok_ = false;
};

void RunLibav(benchmark::State& state, AVCodecID id, int bits,
              std::vector<std::vector<std::uint8_t>> packets) {
  LibavDecoder decoder(id, bits);
  std::vector<std::size_t> sizes;
  for (auto& p : packets) {
    sizes.push_back(p.size());
    p.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  }
  if (!decoder.ok() || decoder.Decode(packets[0], sizes[0]) < static_cast<int>(kChunk) - 1) {
    state.SkipWithError("libavcodec decoder unavailable");
    return;
  }
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        decoder.Decode(packets[static_cast<std::size_t>(c)], sizes[static_cast<std::size_t>(c)]));
    c = (c + 1) % kChunks;
  }
  Report(state);
}

void BM_LibavG726(benchmark::State& state) {
  RunLibav(state, AV_CODEC_ID_ADPCM_G726, 3, TheStreams().g726_bare);
}
BENCHMARK(BM_LibavG726);

void BM_LibavImaQt(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> packets;
  for (const auto& chunk : TheStreams().ima4) {
    // Sixteen QuickTime blocks of 64 code words, low nibble first, each with a header.
    const auto codes = Nibbles(chunk, kChunk);
    std::vector<std::uint8_t> packet;
    for (std::size_t block = 0; block < kChunk / 64; ++block) {
      packet.insert(packet.end(), {0x00, 0x20});
      for (std::size_t i = 0; i < 64; i += 2) {
        packet.push_back(
            static_cast<std::uint8_t>(codes[block * 64 + i] | (codes[block * 64 + i + 1] << 4)));
      }
    }
    packets.push_back(packet);
  }
  RunLibav(state, AV_CODEC_ID_ADPCM_IMA_QT, 4, packets);
}
BENCHMARK(BM_LibavImaQt);

void BM_LibavSwf(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> packets;
  for (const auto& chunk : TheStreams().ima4) {
    // Flash ADPCM: 2 bits of width - 2, a 16-bit predictor and a 6-bit index, then 1023 code
    // words (its first sample is the predictor).
    const auto codes = Nibbles(chunk, kChunk);
    std::vector<std::uint8_t> packet((2 + 22 + 1023 * 4 + 7) / 8, 0);
    std::size_t bit = 0;
    auto put = [&](std::uint32_t v, unsigned n) {
      for (unsigned i = n; i-- > 0; ++bit) {
        if ((v >> i) & 1u)
          packet[bit / 8] = static_cast<std::uint8_t>(packet[bit / 8] | (0x80u >> (bit % 8)));
      }
    };
    put(2, 2);
    put(0, 16);
    put(20, 6);
    for (std::size_t i = 0; i < 1023; ++i) put(codes[i], 4);
    packets.push_back(packet);
  }
  RunLibav(state, AV_CODEC_ID_ADPCM_SWF, 4, packets);
}
BENCHMARK(BM_LibavSwf);

// Collects each benchmark's rate, to print ratios once everything has run. With repetitions
// the median is taken (run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true on a busy machine).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        rates_[run.run_name.str()] = it->second.value;
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        rates_[run.run_name.str()] = it->second.value;
      }
    }
  }

  void PrintRatios() const {
    struct Pair {
      const char* ours;
      const char* baseline;
    };
    const Pair pairs[] = {
        {"BM_DecodeBareChunk", "BM_LibavG726"},
        {"BM_DecodeBareChunk", "BM_SpandspG726"},
        {"BM_DecodePrimedChunk", "BM_LibavG726"},
        {"BM_DecodePrimedChunk", "BM_SpandspG726"},
        {"BM_DecodeImaChunk/interpolate:0", "BM_SpandspDvi4"},
        {"BM_DecodeImaChunk/interpolate:0", "BM_LibavImaQt"},
        {"BM_DecodeImaChunk/interpolate:0", "BM_LibavSwf"},
        {"BM_DecodeImaChunk/interpolate:1", "BM_SpandspDvi4"},
    };
    std::printf("\n%-34s %-16s %14s %14s %7s\n", "ours", "baseline", "ours Msamp/s", "base Msamp/s",
                "ratio");
    for (const Pair& p : pairs) {
      const auto a = rates_.find(p.ours);
      const auto b = rates_.find(p.baseline);
      if (a == rates_.end() || b == rates_.end() || b->second == 0) continue;
      std::printf("%-34s %-16s %14.1f %14.1f %7.2f\n", p.ours, p.baseline, a->second / 1e6,
                  b->second / 1e6, a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);  // the QuickTime decoder remarks on every multi-block packet
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velmora::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
