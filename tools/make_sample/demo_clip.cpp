/*
 * Builds a small sample clip in memory: file header, metadata, stream headers, then one audio and
 * one video chunk per frame, and a closing marker. Headers and loop share the same constants, so
 * the announced counts match the data.
 */
#include "tools/make_sample/demo_clip.h"

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"

namespace velmora {

std::vector<std::uint8_t> BuildDemoClip() {
  using Bytes = std::vector<std::uint8_t>;
  ChunkWriter writer;
  writer.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(3, 1, kDemoWidth, kDemoHeight)));
  writer.Chunk(ChunkMetadata, BuildMetadata(kDemoFrameCount), kMetadataStatistics);

  // Texts are Windows-1252, as on the device: 0x96 is an en dash, 0xA9 the copyright sign.
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "Velmora demo \x96 test pattern";
  texts.slots[kSlotAuthor] = "Velmora";
  texts.slots[kSlotCreationDate] = "01032026";
  // The space after A9 also ends the hex escape; digits directly behind it would be read as part
  // of it.
  texts.slots[kSlotCopyright] = "\xA9 2026 Velmora";
  texts.slots[kSlotRating] = "All ages";
  writer.Chunk(ChunkMetadata, BuildMetadata(kDemoFrameCount, texts), kMetadataWithTexts);

  AudioStreamFields audio;
  audio.codec_kind = 1;
  audio.rate_code = 2;  // 8000 Hz
  audio.coded_samples_per_chunk = kDemoSamplesPerChunk;
  writer.Chunk(ChunkAudioHeader, BuildAudioStreamHeader(audio));
  writer.Chunk(ChunkVideoHeader, BuildVideoStreamHeader(VideoStreamHeader{
                                     1, kDemoFrameRateCode, kDemoWidth, kDemoHeight, 0}));

  // G.726 at 24 kbit/s: three bits per sample.
  const Bytes audio_payload(kDemoSamplesPerChunk * 3u / 8u, 0);
  const Bytes key_frame(64, 0);
  const Bytes p_frame(16, 0);
  // Frames 0, 10, 20 and so on are key frames, so the clip opens with one.
  for (int frame = 0; frame < kDemoFrameCount; ++frame) {
    writer.Chunk(ChunkAudioData, audio_payload);
    writer.Chunk(frame % 10 == 0 ? ChunkKeyFrame : ChunkPFrame,
                 frame % 10 == 0 ? key_frame : p_frame);
  }
  writer.Marker(0);
  return writer.Take();
}

}  // namespace velmora
