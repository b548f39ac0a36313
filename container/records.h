#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Chunk types of a .vlm file and what the player does with each.
enum ChunkType : std::uint8_t {
  ChunkFileHeader = 0,
  ChunkVideoHeader = 1,
  ChunkAudioHeader = 2,
  ChunkKeyFrame = 5,
  ChunkPFrame = 6,
  ChunkAudioData = 7,
  ChunkMarker = 12,
  ChunkMetadata = 14,
  ChunkIgnored = 15,
  ChunkBFrame = 19,
};

// A short header is 6 bytes; a 16-bit length of 0xFFFF escapes to a 32-bit length (10 bytes).
inline constexpr std::uint16_t kLongLengthEscape = 0xFFFF;
inline constexpr std::uint32_t kShortChunkHeaderSize = 6;
inline constexpr std::uint32_t kLongChunkHeaderSize = 10;

struct ChunkHeader {
  std::uint8_t type = 0;
  std::uint8_t object_number = 0;
  std::uint16_t reserved = 0;      // offset 2, not interpreted
  std::uint16_t marker_value = 0;  // type 12 only
  std::uint32_t length = 0;        // payload bytes; 0 for type 12
  bool long_form = false;          // the 0xFFFF escape was used (for listings)
};

inline constexpr std::array<char, 4> kFileMagic = {'V', 'L', 'M', 'A'};
inline constexpr std::uint32_t kFileHeaderSize = 14;

struct FileHeader {
  std::array<char, 4> magic{};
  std::uint8_t format_version = 0;
  std::uint8_t required_version = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t reserved16 = 0;  // offset 10, not interpreted
  std::uint8_t reserved12 = 0;   // offset 12, not interpreted
  std::uint8_t reserved13 = 0;   // offset 13, not interpreted
};

inline constexpr std::uint32_t kVideoStreamHeaderSize = 10;

struct VideoStreamHeader {
  std::uint8_t stream_kind = 0;      // 1 forward only, 2 with B frames, else video is skipped
  std::uint8_t frame_rate_code = 0;  // frames per second = code / 5.0; 0 means no timing
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t reserved = 0;  // offset 6, not interpreted
};

inline constexpr std::uint32_t kAudioStreamHeaderSize = 8;

struct AudioStreamHeader {
  std::uint8_t codec_kind = 0;
  std::uint8_t code_size_field = 0;     // bits 6-7 of the format byte
  std::uint8_t bits45_field = 0;        // bits 4-5; value 2 is the stereo flag
  std::uint16_t sample_rate = 0;        // Hz
  std::uint16_t samples_per_chunk = 0;  // output samples, already doubled for rate code 1
  std::uint32_t reserved = 0;           // offset 4, not interpreted
  bool rate_doubling = false;           // rate code 1: each coded sample becomes two

  bool stereo() const { return (bits45_field & 2) != 0; }
};

// Sample rate of each rate code (bits 0-3 of the audio format byte); 8-15 have none.
inline constexpr std::array<std::uint16_t, 16> kAudioRateTable = {
    0, 11025, 8000, 11025, 16000, 22050, 32000, 44100, 0, 0, 0, 0, 0, 0, 0, 0};

inline constexpr std::uint32_t kMetadataRecordSize = 14;
inline constexpr std::uint8_t kMetadataStatistics = 254;
inline constexpr std::uint8_t kMetadataWithTexts = 255;

// Text slots of the metadata table.
inline constexpr int kSlotTitle = 31;
inline constexpr int kSlotAuthor = 30;
inline constexpr int kSlotCreationDate = 29;  // always 8 characters DDMMYYYY, no length byte
inline constexpr int kSlotCopyright = 28;
inline constexpr int kSlotRating = 27;
inline constexpr int kMetadataSlots = 32;
inline constexpr std::uint32_t kCreationDateLength = 8;

struct MetadataRecord {
  std::uint16_t frame_count = 0;
  std::uint32_t reserved32 = 0;
  std::uint16_t reserved16a = 0;
  std::uint16_t reserved16b = 0;
  std::uint32_t slot_mask = 0;
};

}  // namespace velmora
