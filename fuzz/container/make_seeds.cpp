// make_container_seeds DIR: a few small files that start the fuzzer off on real structure.
#include <vector>

#include "fuzz/seed_files.h"

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"
#include "tools/make_sample/demo_clip.h"

// Writes two seeds into the folder given as the only argument: the start of a demo clip, and a run
// of chunks built by hand to show header forms side by side, among them short, long, marker and
// header-only.
int main(int argc, char** argv) {
  using namespace velmora;
  using Bytes = std::vector<std::uint8_t>;
  if (argc != 2) return 64;

  const Bytes demo = BuildDemoClip();
  ChunkWriter forms;
  forms.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(2, 1, 0, 240)));
  MetadataTexts texts;
  texts.slots[kSlotCreationDate] = "05112000";
  texts.slots[0] = "x";
  forms.Chunk(ChunkMetadata, BuildMetadata(3, texts), kMetadataWithTexts);
  forms.LongChunk(ChunkMetadata, BuildMetadata(100), kMetadataStatistics);
  forms.Marker(0xFFFF);
  forms.Chunk(ChunkIgnored, Bytes(3, 0));
  forms.HeaderOnly(ChunkBFrame, 0xFFFFFFFFu);

  // The demo clip must be at least 600 bytes long, or the range would run past its end. The cut
  // ignores chunk bounds.
  const velmora::SeedFile seeds[] = {
      {"demo.vlm", Bytes(demo.begin(), demo.begin() + 600)},  // the headers and a few chunks
      {"forms.vlm", forms.Take()},
  };
  return velmora::WriteSeedFiles(argv[1], seeds);
}
