/*
 * Builds the small media files and stream headers the container tests share, using the production
 * chunk writer and payload builders. A test calls StartFile, appends further chunks to the
 * returned writer and takes the bytes.
 */
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"

namespace velmora::testing {

using Bytes = std::vector<std::uint8_t>;

// A writer that starts with a playable file header chunk.
inline ChunkWriter StartFile(std::uint8_t format_version = 3, std::uint16_t width = 0,
                             std::uint16_t height = 0) {
  ChunkWriter writer;
  // The required version is 1, and the default size of 0x0 makes a scan take the picture size from
  // the video header.
  writer.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(format_version, 1, width, height)));
  return writer;
}

inline Bytes VideoHeader(std::uint8_t rate_code, std::uint16_t width, std::uint16_t height,
                         std::uint8_t kind = 1) {
  return BuildVideoStreamHeader(VideoStreamHeader{kind, rate_code, width, height, 0});
}

inline Bytes AudioHeader(std::uint8_t rate_code, std::uint16_t coded_samples = 512) {
  AudioStreamFields fields;
  fields.rate_code = rate_code;
  fields.coded_samples_per_chunk = coded_samples;
  return BuildAudioStreamHeader(fields);
}

inline Bytes Prefix(std::span<const std::uint8_t> bytes, std::size_t length) {
  // The length must not exceed the size of bytes, as it is not checked here.
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace velmora::testing
