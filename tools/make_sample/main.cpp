// vlm_make_sample OUTPUT: writes the bundled demo clip.
#include <cstdio>

#include "tools/make_sample/demo_clip.h"

// A short write or a failed close removes the output, so no truncated clip remains. fclose is
// tested first so that it runs in either case; its flush can be where a full disk shows.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vlm_make_sample OUTPUT\n");
    return 64;
  }
  const std::vector<std::uint8_t> clip = velmora::BuildDemoClip();
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(clip.data(), 1, clip.size(), file) == clip.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
