#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "video/video_types.h"

namespace velmora::bench {

// One video frame chunk of a clip, in file order.
struct ClipFrame {
  FrameKind kind = FrameKind::kP;
  std::span<const std::uint8_t> payload;  // into BenchClip::bytes
};

// A .vlm file read whole, with what the video benchmarks need to decode its frames alone.
struct BenchClip {
  std::string name;
  std::string path;
  std::vector<std::uint8_t> bytes;
  int format_version = 1;
  int stream_kind = 0;
  int width = 0;
  int height = 0;
  std::vector<ClipFrame> frames;
  bool loaded = false;  // read, one video stream, at least one frame
};

// The clips of real content the benchmarks measure:
//   "demo"          the bundled demo clip (photographs, 320 x 240, B frames)
//   "testsrc2_320"  ffmpeg's testsrc2 pattern coded by vlm encode at 320 x 240
//   "testsrc2_176"  the same at 176 x 144
// The testsrc2 clips are read from $VELMORA_BENCH_TESTSRC2/testsrc2_320x240.vlm and
// testsrc2_176x144.vlm, which bench/run.sh makes; a clip that cannot be read is not loaded.
const std::vector<std::string>& ClipNames();
const BenchClip& Clip(const std::string& name);

// The message a benchmark skips with when its clip is not loaded.
std::string MissingClip(const BenchClip& clip);

// Registers `function` once per clip as PREFIX/NAME, timed in milliseconds.
std::vector<benchmark::internal::Benchmark*> RegisterPerClip(const std::string& prefix,
                                                             void (*function)(benchmark::State&,
                                                                              const std::string&));

}  // namespace velmora::bench
