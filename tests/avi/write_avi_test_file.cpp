// write_avi_test_file BASE: writes BASE.avi, an AVI of several small RIFFs with sound, and
// beside it what a player must read from it: BASE.rgb (the frames as RGB24, rows top to bottom)
// and BASE.pcm (the samples, 16-bit little-endian).
#include <cstdio>
#include <string>
#include <vector>

#include "tests/avi/test_media.h"
#include "tools/vlm/avi_writer.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::vlm;
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_avi_test_file BASE\n");
    return 64;
  }
  const std::string base = argv[1];
  std::FILE* file = std::fopen((base + ".avi").c_str(), "wb");
  if (!file) return 73;
  FileAviSink sink(file);
  // RIFFs of 32 KiB hold eight frames of 32x24 with their sound each.
  AviWriter writer(sink, AviLimits{32 * 1024, 8});
  std::vector<std::uint8_t> rgb;
  std::vector<std::int16_t> sound;
  bool ok = writer.Begin() == AviStatus::kOk && writer.SetSound(8000) == AviStatus::kOk;
  for (int n = 0; n < 40 && ok; ++n) {
    ok = writer.AddSound(velmora::testing::TestSound(sound.size(), 800, sound)) == AviStatus::kOk;
    const std::vector<std::uint8_t> frame = velmora::testing::TestFrame(32, 24, n);
    ok = ok && writer.AddFrame(32, 24, {50, 5}, frame) == AviStatus::kOk;
    rgb.insert(rgb.end(), frame.begin(), frame.end());
  }
  ok = writer.Finish() == AviStatus::kOk && ok;
  ok = std::fclose(file) == 0 && ok;
  std::vector<std::uint8_t> pcm;
  for (const std::int16_t sample : sound) {
    const auto bits = static_cast<std::uint16_t>(sample);
    pcm.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  ok = ok && WriteFile(base + ".rgb", rgb) && WriteFile(base + ".pcm", pcm);
  if (!ok || writer.riffs() < 4) {
    std::fprintf(stderr, "write_avi_test_file: %s not written (%u RIFFs)\n", base.c_str(),
                 static_cast<unsigned>(writer.riffs()));
    return 1;
  }
  std::printf("%s.avi: %u frames in %u RIFFs\n", base.c_str(),
              static_cast<unsigned>(writer.frames()), static_cast<unsigned>(writer.riffs()));
  return 0;
}
