#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/records.h"

namespace velmora {

// Payload of a file header chunk (14 bytes) from its record; the magic is written as given.
std::vector<std::uint8_t> BuildFileHeader(const FileHeader& header);
// A valid header: magic "VLMA" and the given versions and picture size.
FileHeader MakeFileHeader(std::uint8_t format_version, std::uint8_t required_version = 1,
                          std::uint16_t width = 0, std::uint16_t height = 0);

// Payload of a video stream header chunk (10 bytes).
std::vector<std::uint8_t> BuildVideoStreamHeader(const VideoStreamHeader& header);

// What an audio stream header stores, before the reader doubles anything.
struct AudioStreamFields {
  std::uint8_t codec_kind = 1;
  std::uint8_t rate_code = 2;                 // bits 0-3 of the format byte
  std::uint8_t code_size_field = 0;           // bits 6-7: IMA code words are this + 2 bits wide
  bool stereo = false;                        // bit 5
  std::uint16_t coded_samples_per_chunk = 0;  // as stored: coded samples, not output samples
  std::uint32_t reserved = 0;
};
std::vector<std::uint8_t> BuildAudioStreamHeader(const AudioStreamFields& fields);

// Texts of a sub-kind-255 metadata chunk, by slot; slot 29 must be exactly 8 characters
// (DDMMYYYY), every other text at most 255 bytes of Windows-1252.
struct MetadataTexts {
  std::array<std::optional<std::string>, kMetadataSlots> slots{};
};
// Payload of a metadata chunk: the 14-byte record, then for each present slot from 31 down
// to 0 its text (length-prefixed, slot 29 bare). The chunk's object number picks the
// sub-kind: 254 for statistics only, 255 when the texts are to be read.
std::vector<std::uint8_t> BuildMetadata(std::uint16_t frame_count, const MetadataTexts& texts = {});

}  // namespace velmora
