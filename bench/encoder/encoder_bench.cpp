// `vlm encode` against FFmpeg's smc and GIF encoders (palette codecs, lossless for the
// palette frames they are given) and its cinepak encoder (a lossy codec of the same era),
// on the clips that make_clips.sh writes at build time (lavfi test pattern, fractal,
// cellular automata, noise, scrolls, scrolling text, a zoom over a photograph).
//
// Per clip: bytes and PSNR against the original pictures for vlm lossless without and with
// B frames and at qualities 80, 50, 20 and 10; smc and GIF on the palette frames of vlm's
// lossless coding; cinepak's PSNR at vlm's sizes (interpolated between cinepak runs at
// several rate-distortion weights, in log bytes). Speeds are Google Benchmark medians of
// interleaved repetitions in this run: the whole `vlm encode` road from the Y4M file
// (reading, quantizing, coding, writing) against smc encoding frames already quantized.
//
//   velmora_encoder_bench [--benchmark_repetitions=N]
//   VELMORA_BENCH_CLIPS=text,life   only these clips
//   VELMORA_BENCH_CINEPAK=0         no cinepak runs (they take most of the time)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/encoder/ffmpeg_coders.h"
#include "encoder/media_encoder.h"
#include "encoder/video_stream_encoder.h"
#include "encoder/y4m_reader.h"

namespace velmora::encoder::bench {
namespace {

namespace fs = std::filesystem;

struct Clip {
  std::string name;
  std::string path;
  std::vector<RgbImage> pictures;
  std::size_t colours = 0;  // distinct colours in all pictures
  // The palette frames of vlm's lossless coding, in display order: what smc and GIF get.
  std::vector<std::vector<std::uint8_t>> quantized;
  std::vector<Palette> palettes;
};

std::size_t DistinctColours(const std::vector<RgbImage>& pictures) {
  std::vector<std::uint64_t> seen((1u << 24) / 64, 0);
  std::size_t count = 0;
  for (const RgbImage& picture : pictures) {
    const std::uint8_t* p = picture.pixels.data();
    for (std::size_t i = 0; i < picture.pixel_count(); ++i, p += 3) {
      const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      std::uint64_t& word = seen[key >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (key & 63);
      count += (word & bit) == 0;
      word |= bit;
    }
  }
  return count;
}

bool LoadClip(const fs::path& path, Clip& clip) {
  std::unique_ptr<Y4mReader> reader;
  if (!Y4mReader::OpenPath(path.string(), reader).ok()) return false;
  clip.name = path.stem().string();
  clip.path = path.string();
  for (;;) {
    RgbImage picture;
    bool end = false;
    if (!reader->ReadFrame(picture, end).ok()) return false;
    if (end) break;
    clip.pictures.push_back(std::move(picture));
  }
  clip.colours = DistinctColours(clip.pictures);
  return !clip.pictures.empty();
}

bool Wanted(const std::string& name) {
  const char* only = std::getenv("VELMORA_BENCH_CLIPS");
  if (only == nullptr || *only == '\0') return true;
  const std::string list = std::string(",") + only + ",";
  return list.find("," + name + ",") != std::string::npos;
}

std::vector<Clip>& Clips() {
  static std::vector<Clip> clips = [] {
    std::vector<Clip> loaded;
    std::vector<fs::path> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VELMORA_BENCH_CLIPS, error)) {
      if (entry.path().extension() == ".y4m" && Wanted(entry.path().stem().string()))
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      Clip clip;
      if (LoadClip(path, clip)) {
        loaded.push_back(std::move(clip));
      } else {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
      }
    }
    return loaded;
  }();
  return clips;
}

// Keeps the palette frames of one coding.
class Collector final : public EncodeObserver {
 public:
  explicit Collector(std::size_t frames) : quantized(frames), palettes(frames) {}
  void OnFrame(std::size_t display_index, std::span<const std::uint8_t> frame_quantized,
               std::span<const std::uint8_t>, const Palette& palette) override {
    if (display_index >= quantized.size()) return;
    quantized[display_index].assign(frame_quantized.begin(), frame_quantized.end());
    palettes[display_index] = palette;
  }
  std::vector<std::vector<std::uint8_t>> quantized;
  std::vector<Palette> palettes;
};

struct Setting {
  const char* name;
  int b_frames;
  int quality;
};

constexpr Setting kSettings[] = {{"lossless", 0, 100},  {"lossless B", 2, 100},
                                 {"quality 80", 0, 80}, {"quality 50", 0, 50},
                                 {"quality 20", 0, 20}, {"quality 10", 0, 10}};

struct VlmResult {
  Coded coded;
  bool exact = false;  // the summary's own claim: every frame shows its quantized picture
  std::size_t palettes = 0;
};

EncodeOptions OptionsFor(const Clip& clip, const Setting& setting) {
  EncodeOptions options;
  options.input = clip.path;
  options.output = (fs::temp_directory_path() / ("velmora-bench-" + clip.name + ".vlm")).string();
  options.b_frames = setting.b_frames;
  options.quality = setting.quality;
  return options;
}

VlmResult CodeVlm(const Clip& clip, const Setting& setting, EncodeObserver* observer) {
  const EncodeOptions options = OptionsFor(clip, setting);
  EncodeSummary summary;
  VlmResult result;
  const Status status = EncodeMedia(options, nullptr, summary, observer);
  std::remove(options.output.c_str());
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", clip.name.c_str(), status.message().c_str());
    return result;
  }
  result.coded = {summary.video_bytes, summary.psnr_input};
  result.exact = summary.exact;
  result.palettes = static_cast<std::size_t>(summary.palettes);
  return result;
}

// vlm's frame coder alone on the palette frames smc and GIF get (no reading, no
// quantizing): the first frame a key frame, every other a P frame, a new palette sent in
// the frame that brings it. Returns the bytes of the frames.
std::size_t CodeQuantized(const Clip& clip) {
  const int width = clip.pictures[0].width;
  const int height = clip.pictures[0].height;
  VideoStreamEncoder stream(width, height, 3, false);
  std::shared_ptr<PaletteEpoch> epoch;
  PlannedFrame planned;
  FrameChunk chunk;
  std::vector<std::uint8_t> picture;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < clip.quantized.size(); ++i) {
    if (!epoch || epoch->palette.colours != clip.palettes[i].colours) {
      epoch = std::make_shared<PaletteEpoch>();
      epoch->palette = clip.palettes[i];
      epoch->id = static_cast<int>(i);
    }
    planned.display_index = i;
    planned.indices = clip.quantized[i];
    planned.epoch = epoch;
    stream.Encode(planned, i == 0 ? FrameKind::kKey : FrameKind::kP, chunk, picture);
    bytes += chunk.payload.size();
  }
  return bytes;
}

// Cinepak's PSNR at `bytes`, interpolated in log bytes between the runs that bracket it;
// NaN when no two runs do.
double CinepakAt(const std::vector<Coded>& runs, std::size_t bytes) {
  std::vector<Coded> sorted = runs;
  std::sort(sorted.begin(), sorted.end(),
            [](const Coded& a, const Coded& b) { return a.bytes < b.bytes; });
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    const Coded& a = sorted[i];
    const Coded& b = sorted[i + 1];
    if (bytes < a.bytes || bytes > b.bytes || a.bytes == b.bytes) continue;
    const double t = std::log(static_cast<double>(bytes) / static_cast<double>(a.bytes)) /
                     std::log(static_cast<double>(b.bytes) / static_cast<double>(a.bytes));
    return a.psnr + t * (b.psnr - a.psnr);
  }
  return NAN;
}

std::string Decibels(double psnr) {
  if (std::isinf(psnr)) return "exact";
  if (std::isnan(psnr)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", psnr);
  return text;
}

std::string Kilobytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1000.0);
  return text;
}

struct ClipFigures {
  VlmResult vlm[std::size(kSettings)];
  Coded smc;
  Coded gif;
  std::vector<Coded> cinepak;
};

std::map<std::string, ClipFigures>& Figures() {
  static std::map<std::string, ClipFigures> figures;
  return figures;
}

// Cinepak at several rate-distortion weights. Its figures do not change with our code, so
// they are kept beside the clips (make_clips.sh removes them with the clips) and measured
// only once, the clips in parallel.
constexpr int kCinepakWeights[] = {1, 4, 16, 64, 256, 1024};  // quantizer steps

std::vector<Coded> CinepakRuns(const Clip& clip) {
  const std::string cache = std::string(VELMORA_BENCH_CLIPS) + "/" + clip.name + ".cinepak";
  std::vector<Coded> runs;
  if (std::FILE* in = std::fopen(cache.c_str(), "r")) {
    Coded c;
    while (std::fscanf(in, "%zu %lf", &c.bytes, &c.psnr) == 2) runs.push_back(c);
    std::fclose(in);
    if (runs.size() == std::size(kCinepakWeights)) return runs;
  }
  constexpr int kQp2Lambda = 118;  // FFmpeg's lambda per quantizer step
  std::vector<std::future<Coded>> pending;
  for (int q : kCinepakWeights) {
    pending.push_back(std::async(
        std::launch::async, [&clip, q] { return CodeCinepak(clip.pictures, q * kQp2Lambda); }));
  }
  runs.clear();
  for (auto& run : pending) runs.push_back(run.get());
  if (std::FILE* out = std::fopen(cache.c_str(), "w")) {
    for (const Coded& c : runs) std::fprintf(out, "%zu %.6f\n", c.bytes, c.psnr);
    std::fclose(out);
  }
  return runs;
}

void MeasureSizes() {
  const char* cinepak_env = std::getenv("VELMORA_BENCH_CINEPAK");
  const bool cinepak = cinepak_env == nullptr || std::string(cinepak_env) != "0";
  for (Clip& clip : Clips()) {
    ClipFigures& figures = Figures()[clip.name];
    for (std::size_t s = 0; s < std::size(kSettings); ++s) {
      if (s == 0) {
        Collector collector(clip.pictures.size());
        figures.vlm[s] = CodeVlm(clip, kSettings[s], &collector);
        clip.quantized = std::move(collector.quantized);
        clip.palettes = std::move(collector.palettes);
      } else {
        figures.vlm[s] = CodeVlm(clip, kSettings[s], nullptr);
      }
    }
    const int width = clip.pictures[0].width;
    const int height = clip.pictures[0].height;
    figures.smc = CodePaletteFrames(PaletteCodec::kSmc, width, height, clip.quantized,
                                    clip.palettes, clip.pictures, true);
    figures.gif = CodePaletteFrames(PaletteCodec::kGif, width, height, clip.quantized,
                                    clip.palettes, clip.pictures, true);
    if (cinepak) figures.cinepak = CinepakRuns(clip);
    std::fprintf(stderr, "measured %s\n", clip.name.c_str());
  }
}

void SetFrameRate(benchmark::State& state, std::size_t frames) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                             benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterSpeedBenchmarks() {
  for (const Clip& clip : Clips()) {
    const Clip* c = &clip;
    benchmark::RegisterBenchmark(("vlm_lossless/" + clip.name).c_str(),
                                 [c](benchmark::State& state) {
                                   for (auto _ : state) CodeVlm(*c, kSettings[0], nullptr);
                                   SetFrameRate(state, c->pictures.size());
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("vlm_coder/" + clip.name).c_str(), [c](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(CodeQuantized(*c));
      SetFrameRate(state, c->pictures.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("vlm_lossless_b/" + clip.name).c_str(),
                                 [c](benchmark::State& state) {
                                   for (auto _ : state) CodeVlm(*c, kSettings[1], nullptr);
                                   SetFrameRate(state, c->pictures.size());
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("smc/" + clip.name).c_str(), [c](benchmark::State& state) {
      for (auto _ : state) {
        CodePaletteFrames(PaletteCodec::kSmc, c->pictures[0].width, c->pictures[0].height,
                          c->quantized, c->palettes, c->pictures, false);
      }
      SetFrameRate(state, c->pictures.size());
    })->Unit(benchmark::kMillisecond);
  }
}

// Remembers the median frame rate of every benchmark.
class MedianReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("fps");
      if (found == run.counters.end()) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) fps[run.run_name.function_name] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> fps;
};

void PrintTables(const MedianReporter& speeds) {
  std::printf(
      "\nSizes in kB of coded frames (no container, no palettes), PSNR in dB against "
      "the original pictures; %zu frames of 320x240 per clip\n\n",
      Clips().empty() ? std::size_t{0} : Clips()[0].pictures.size());
  std::printf(
      "| clip | colours | vlm lossless | vlm lossless B | smc | GIF | vlm / smc | vlm / GIF "
      "| exact |\n|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (const Clip& clip : Clips()) {
    const ClipFigures& f = Figures()[clip.name];
    const double best = static_cast<double>(std::min(f.vlm[0].coded.bytes, f.vlm[1].coded.bytes));
    std::printf("| %s | %zu | %s (%s) | %s (%s) | %s (%s) | %s (%s) | %.2f | %.2f | %s |\n",
                clip.name.c_str(), clip.colours, Kilobytes(f.vlm[0].coded.bytes).c_str(),
                Decibels(f.vlm[0].coded.psnr).c_str(), Kilobytes(f.vlm[1].coded.bytes).c_str(),
                Decibels(f.vlm[1].coded.psnr).c_str(), Kilobytes(f.smc.bytes).c_str(),
                Decibels(f.smc.psnr).c_str(), Kilobytes(f.gif.bytes).c_str(),
                Decibels(f.gif.psnr).c_str(), best / static_cast<double>(f.smc.bytes),
                best / static_cast<double>(f.gif.bytes),
                f.vlm[0].exact && f.vlm[1].exact ? "yes" : "no");
  }
  std::printf(
      "\nLossy: vlm kB (PSNR) at --quality 80, 50, 20, 10, and cinepak's PSNR at the same "
      "size (- where cinepak does not reach it)\n\n");
  std::printf(
      "| clip | q80 | cinepak | q50 | cinepak | q20 | cinepak | q10 | cinepak | falls with "
      "quality |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (const Clip& clip : Clips()) {
    const ClipFigures& f = Figures()[clip.name];
    std::printf("| %s ", clip.name.c_str());
    for (std::size_t s = 2; s < std::size(kSettings); ++s) {
      const Coded& v = f.vlm[s].coded;
      std::printf("| %s (%s) | %s ", Kilobytes(v.bytes).c_str(), Decibels(v.psnr).c_str(),
                  f.cinepak.empty() ? "-" : Decibels(CinepakAt(f.cinepak, v.bytes)).c_str());
    }
    bool falls = f.vlm[0].coded.bytes >= f.vlm[2].coded.bytes;
    for (std::size_t s = 3; s < std::size(kSettings); ++s) {
      falls = falls && f.vlm[s - 1].coded.bytes >= f.vlm[s].coded.bytes;
    }
    std::printf("| %s |\n", falls ? "yes" : "no");
  }
  if (!Figures().empty() && !Figures().begin()->second.cinepak.empty()) {
    std::printf("\ncinepak runs, kB (PSNR):\n");
    for (const Clip& clip : Clips()) {
      std::printf("  %-12s", clip.name.c_str());
      for (const Coded& c : Figures()[clip.name].cinepak) {
        std::printf(" %s (%s)", Kilobytes(c.bytes).c_str(), Decibels(c.psnr).c_str());
      }
      std::printf("\n");
    }
  }
  std::printf(
      "\nSpeed, frames per second (medians): vlm's frame coder and smc on the same palette "
      "frames, and the whole vlm encode road (reading the Y4M file, quantizing, coding, "
      "writing)\n\n"
      "| clip | vlm coder | smc | coder / smc | vlm encode | vlm encode B | encode / smc |\n"
      "|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Clip& clip : Clips()) {
    const auto get = [&](const std::string& name) {
      const auto found = speeds.fps.find(name + "/" + clip.name);
      return found == speeds.fps.end() ? NAN : found->second;
    };
    const double coder = get("vlm_coder");
    const double vlm = get("vlm_lossless");
    const double smc = get("smc");
    std::printf("| %s | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f |\n", clip.name.c_str(), coder, smc,
                coder / smc, vlm, get("vlm_lossless_b"), vlm / smc);
  }
}

}  // namespace
}  // namespace velmora::encoder::bench

int main(int argc, char** argv) {
  using namespace velmora::encoder::bench;
  // Repetitions interleaved at random unless told otherwise, so that a busy moment of the
  // machine spreads over all codings instead of hitting one.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (Clips().empty()) {
    std::fprintf(stderr, "no clips in %s\n", VELMORA_BENCH_CLIPS);
    return 1;
  }
  MeasureSizes();
  RegisterSpeedBenchmarks();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTables(reporter);
  return 0;
}
