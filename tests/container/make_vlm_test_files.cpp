// make_vlm_test_files DIR: writes the files the command-line tests of vlm run on.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"
#include "tools/make_sample/demo_clip.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The file is closed even after a short write, since fclose comes first in the return; its result
// counts because buffered bytes may fail only then. An empty vector succeeds: zero bytes asked
// for, zero written.
bool Write(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The video header lets a reader that accepts the file header go on to a second chunk.
Bytes WithHeader(const FileHeader& header) {
  ChunkWriter writer;
  writer.Chunk(ChunkFileHeader, BuildFileHeader(header));
  writer.Chunk(ChunkVideoHeader, BuildVideoStreamHeader(VideoStreamHeader{1, 75, 320, 240, 0}));
  return writer.Take();
}

// The key frame announces 4,294,967,295 bytes and only 100 follow, so a reader must not allocate
// or skip by the stated length alone.
Bytes HugeLength() {
  ChunkWriter writer;
  writer.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(3, 1, 64, 48)));
  writer.HeaderOnly(ChunkKeyFrame, 0xFFFFFFFFu);
  writer.Raw(Bytes(100, 0));
  return writer.Take();
}

// Texts that would steer a terminal if printed as they are.
Bytes ControlCharacters() {
  ChunkWriter writer;
  writer.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(2)));
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "A\x1B[31mred\x07";
  texts.slots[kSlotAuthor] = "quote \" and \\ back";
  texts.slots[kSlotCreationDate] = "31022001";  // no such day: no date
  // The sub-kind is passed to the chunk because BuildMetadata's payload does not contain it.
  writer.Chunk(ChunkMetadata, BuildMetadata(0, texts), kMetadataWithTexts);
  return writer.Take();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_vlm_test_files DIR\n");
    return 64;
  }
  std::error_code error;
  // This overload reports through `error` instead of throwing. A directory that could not be made
  // shows up below, when the first file cannot be opened.
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  const Bytes demo = BuildDemoClip();
  // Only the magic is changed, so a refusal cannot come from another field.
  FileHeader wrong_magic = MakeFileHeader(3);
  wrong_magic.magic = {'V', 'L', 'M', 'B'};
  // The cuts depend on the demo clip: it must have at least 500 bytes, or the iterators run past
  // its end, and dropping three bytes cuts into a header only while the last chunk's payload is
  // shorter than that.
  const std::pair<const char*, Bytes> files[] = {
      {"demo.vlm", demo},
      {"newer.vlm", WithHeader(MakeFileHeader(5, 1))},
      {"obsolete.vlm", WithHeader(MakeFileHeader(0, 1))},
      {"needs_newer.vlm", WithHeader(MakeFileHeader(3, 4))},
      {"wrong_magic.vlm", WithHeader(wrong_magic)},
      {"empty.vlm", Bytes{}},
      {"cut_in_header.vlm", Bytes(demo.begin(), demo.begin() + 11)},
      {"cut_in_frame.vlm", Bytes(demo.begin(), demo.begin() + 500)},
      {"cut_in_chunk_header.vlm", Bytes(demo.begin(), demo.end() - 3)},
      {"huge_length.vlm", HugeLength()},
      {"control_characters.vlm", ControlCharacters()},
  };
  // Stops at the first failure; files already written stay.
  for (const auto& [name, bytes] : files) {
    if (!Write(dir + name, bytes)) {
      std::perror((dir + name).c_str());
      return 1;
    }
  }
  return 0;
}
