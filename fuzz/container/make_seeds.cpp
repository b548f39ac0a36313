// make_container_seeds DIR: a few small files that start the fuzzer off on real structure.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"
#include "tools/make_sample/demo_clip.h"

int main(int argc, char** argv) {
  using namespace velmora;
  using Bytes = std::vector<std::uint8_t>;
  if (argc != 2) return 64;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);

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

  const std::pair<const char*, Bytes> seeds[] = {
      {"demo.vlm", Bytes(demo.begin(), demo.begin() + 600)},  // the headers and a few chunks
      {"forms.vlm", forms.Take()},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (std::fclose(file) != 0) return 1;
  }
  return 0;
}
