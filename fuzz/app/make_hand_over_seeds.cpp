// make_hand_over_seeds DIR: the conversations a second copy has with the first.
#include <vector>

#include "app/core/hand_over_message.h"
#include "fuzz/seed_files.h"

namespace {

// Writes three hand-over conversations as seed files into the folder given as the only argument;
// any other argument count returns 64. Then takes its first message by value and appends the
// second, so the joined bytes are one unbroken stream.
std::vector<std::uint8_t> Then(std::vector<std::uint8_t> first,
                               const std::vector<std::uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) return 64;
  const SeedFile seeds[] = {
      {"forward", EncodeComeForward()},
      {"forward_and_file", Then(EncodeComeForward(), EncodeCommandLine(u"/home/u/clip.vlm"))},
      {"file_only", EncodeCommandLine(u"\"/tmp/\u00e9t\u00e9 \U0001F3AC.vlm\" more")},
  };
  return WriteSeedFiles(argv[1], seeds);
}
