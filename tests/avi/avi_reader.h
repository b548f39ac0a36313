#pragma once

// A strict reader of the AVI files AviWriter makes, for the tests: it walks every RIFF and
// list, checks that each size matches the bytes it claims, and reads the frames and the sound
// back three ways (the 'movi' chunks in order, the OpenDML indexes, the idx1 index).

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

using Bytes = std::vector<std::uint8_t>;

struct AviStreamHeader {
  std::string type;  // "vids" or "auds"
  std::string handler;
  std::uint32_t scale = 0, rate = 0, length = 0, suggested_buffer = 0, sample_size = 0;
};

struct AviContent {
  // Main header.
  std::uint32_t microseconds_per_frame = 0, flags = 0, first_riff_frames = 0, streams = 0;
  std::uint32_t width = 0, height = 0;
  std::uint32_t odml_frames = 0;  // from 'dmlh'
  bool junk_for_sound = false;    // the room of a sound stream header is a JUNK chunk

  AviStreamHeader video;
  std::uint32_t bitmap_width = 0, bitmap_height = 0, bit_count = 0, compression = 0;
  std::uint32_t image_size = 0;

  bool has_sound = false;
  AviStreamHeader sound;
  std::uint32_t format_tag = 0, channels = 0, sample_rate = 0, bytes_per_second = 0;
  std::uint32_t block_align = 0, bits_per_sample = 0;

  std::vector<std::uint64_t> riff_sizes;  // each RIFF's bytes, its header included
  // Frames as RGB24 rows top to bottom (each row's padding checked to be zero); sound samples.
  std::vector<Bytes> frames;
  std::vector<std::int16_t> sound_samples;
  std::vector<Bytes> indexed_frames;  // through the super indexes and standard indexes
  std::vector<std::int16_t> indexed_sound;
  std::vector<Bytes> old_index_frames;  // through idx1, which covers the first RIFF
  std::vector<std::int16_t> old_index_sound;
};

// Reads `file`; on a fault of layout returns false and says what in `error`.
bool ReadAvi(const Bytes& file, AviContent& content, std::string& error);

}  // namespace velmora::testing
