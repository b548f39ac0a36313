#pragma once

#include <optional>
#include <string>

#include "encoder/palette.h"
#include "encoder/palette_mapper.h"

namespace velmora::encoder {

enum class AudioCoding { kAuto, kNone, kG726, kIma2, kIma3, kIma4, kIma5 };

// Everything `vlm encode` can be told.
struct EncodeOptions {
  std::string input;      // .y4m path, "-" for standard input, or frames/%04d.png
  int start_number = -1;  // first number of a PNG sequence; -1: the first of 0-4 that exists
  std::string output;

  // Pictures.
  double fps = 0;  // 0: what the input says, else 10
  int width = 0;   // 0: the input's size
  int height = 0;
  int colours = kDefaultPaletteColours;
  Dither dither = Dither::kNone;
  int quality = 100;  // 100: lossless (the quantized frames exactly); lower merges near colours
  double scene_threshold = 0.3;

  // Stream structure.
  int format_version = 3;
  int b_frames = 0;  // B frames between reference frames; 0: a stream without B frames
  // Keep every planned B frame even where P frames would be smaller (tests: so that B
  // frames are coded on content where they do not pay).
  bool keep_b_frames = false;
  int key_interval = 0;  // frames between key frames; 0: every 10 seconds

  // Sound.
  std::string audio_path;  // empty: no sound
  AudioCoding audio_coding = AudioCoding::kAuto;
  int sample_rate = 0;         // 0: the coding's default
  bool rate_doubling = false;  // 11025 Hz played from half as many coded samples

  // Metadata (UTF-8 here; stored as Windows-1252).
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> date;  // DDMMYYYY; unset: today
  std::optional<std::string> copyright;
  std::optional<std::string> rating;
};

}  // namespace velmora::encoder
