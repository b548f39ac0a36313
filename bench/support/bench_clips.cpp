/*
 * Finds the benchmark clips on disk, splits each into its video frame payloads and keeps the
 * result for the life of the process. Clip loads a clip when it is first asked for; after that,
 * callers share the same object. A load that fails leaves the clip marked as not loaded, and
 * benchmarks check that flag and skip with the text from MissingClip. Registration uses only the
 * names, so it reads no clip.
 */
#include "bench/support/bench_clips.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "container/chunk_reader.h"
#include "container/memory_media_source.h"
#include "container/stream_headers.h"

namespace velmora::bench {
namespace {

// An empty result means the folder variable is unset, which Clip takes as nothing to load.
std::string PathOf(const std::string& name) {
  if (name == "demo") return VELMORA_DEMO_CLIP;
  const char* folder = std::getenv("VELMORA_BENCH_TESTSRC2");
  if (folder == nullptr) return {};
  const std::string size = name == "testsrc2_320" ? "320x240" : "176x144";
  return std::string(folder) + "/testsrc2_" + size + ".vlm";
}

// Frame payloads are spans into clip.bytes, so the bytes must not be changed or reallocated once
// the walk begins. Every early return leaves loaded false, even if some frames were already
// collected.
void Load(BenchClip& clip) {
  std::ifstream in(clip.path, std::ios::binary);
  if (!in) return;
  clip.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  MemoryMediaSource source(MemoryMediaSource::kView, clip.bytes);
  ChunkHeader header;
  std::size_t offset = 0;
  int video_headers = 0;
  while (ReadChunkHeader(source, header)) {
    // The offset follows the source's read position by hand, since payloads are cut from the byte
    // vector and not read through the source.
    offset += ChunkHeaderSize(header);
    // Comparing with the bytes left avoids overflow in a sum. With 1000 bytes and offset 990, a
    // length of 20 exceeds the remaining 10 and ends the load.
    if (header.length > clip.bytes.size() - offset) return;
    const auto payload = std::span<const std::uint8_t>(clip.bytes).subspan(offset, header.length);
    offset += header.length;
    source.Skip(header.length);
    if (header.type == ChunkFileHeader && payload.size() >= 5) clip.format_version = payload[4];
    if (header.type == ChunkVideoHeader) {
      const VideoStreamHeader video = ParseVideoStreamHeader(payload);
      clip.stream_kind = video.stream_kind;
      clip.width = video.width;
      clip.height = video.height;
      ++video_headers;
    }
    if (header.type == ChunkKeyFrame || header.type == ChunkPFrame || header.type == ChunkBFrame) {
      const FrameKind kind = header.type == ChunkKeyFrame ? FrameKind::kKey
                             : header.type == ChunkPFrame ? FrameKind::kP
                                                          : FrameKind::kB;
      clip.frames.push_back({kind, payload});
    }
  }
  // A single set of dimensions is kept per clip, so a second video header rules the clip out.
  clip.loaded = video_headers == 1 && !clip.frames.empty();
}

}  // namespace

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> names = {"demo", "testsrc2_320", "testsrc2_176"};
  return names;
}

const BenchClip& Clip(const std::string& name) {
  static std::map<std::string, std::unique_ptr<BenchClip>> clips;
  std::unique_ptr<BenchClip>& clip = clips[name];
  // A null entry means the clip was never requested. A failed load is kept too, so it is not tried
  // again.
  if (!clip) {
    clip = std::make_unique<BenchClip>();
    clip->name = name;
    clip->path = PathOf(name);
    if (!clip->path.empty()) Load(*clip);
  }
  return *clip;
}

std::string MissingClip(const BenchClip& clip) {
  if (clip.path.empty()) return clip.name + ": set VELMORA_BENCH_TESTSRC2 (bench/run.sh makes it)";
  return clip.name + ": cannot read " + clip.path;
}

std::vector<benchmark::internal::Benchmark*> RegisterPerClip(const std::string& prefix,
                                                             void (*function)(benchmark::State&,
                                                                              const std::string&)) {
  std::vector<benchmark::internal::Benchmark*> registered;
  for (const std::string& name : ClipNames()) {
    // The returned pointers let the caller adjust each benchmark further, for example to switch it
    // to manual timing.
    registered.push_back(benchmark::RegisterBenchmark((prefix + "/" + name).c_str(), function, name)
                             ->Unit(benchmark::kMillisecond));
  }
  return registered;
}

}  // namespace velmora::bench
