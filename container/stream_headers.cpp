#include "container/stream_headers.h"

#include "container/byte_reader.h"

namespace velmora {

VideoStreamHeader ParseVideoStreamHeader(std::span<const std::uint8_t> payload) {
  ByteCursor cursor(payload);
  VideoStreamHeader header;
  header.stream_kind = cursor.ReadU8();
  header.frame_rate_code = cursor.ReadU8();
  header.width = ReadBE16(cursor);
  header.height = ReadBE16(cursor);
  header.reserved = ReadBE32(cursor);
  return header;
}

AudioStreamHeader ParseAudioStreamHeader(std::span<const std::uint8_t> payload) {
  ByteCursor cursor(payload);
  AudioStreamHeader header;
  header.codec_kind = cursor.ReadU8();
  const unsigned format = cursor.ReadU8();
  const unsigned rate_code = format & 15u;
  header.sample_rate = kAudioRateTable[rate_code];
  header.code_size_field = static_cast<std::uint8_t>((format >> 6) & 3u);
  header.bits45_field = static_cast<std::uint8_t>((format >> 4) & 3u);
  header.rate_doubling = rate_code == 1;
  const unsigned coded_samples = ReadBE16(cursor);
  // Rate code 1 decodes every coded sample into two output samples; the value stays 16 bits
  // wide, as the player has always kept it.
  header.samples_per_chunk =
      static_cast<std::uint16_t>(header.rate_doubling ? coded_samples * 2u : coded_samples);
  header.reserved = ReadBE32(cursor);
  return header;
}

}  // namespace velmora
