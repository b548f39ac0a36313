// A hand-over connection over arbitrary bytes: the first byte sets the size of the pieces the
// rest arrives in. The reader must take every byte it is given or stop at a fault, and once
// faulty stay so; a command line it reads is one a second copy could have sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/core/hand_over_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::HandOverReader;
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 32 + 1;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  HandOverReader reader;
  bool faulty = false;
  std::size_t fed = 0;
  while (!rest.empty()) {
    const std::span<const std::uint8_t> now = rest.first(std::min(piece, rest.size()));
    std::span<const std::uint8_t> left = now;
    while (!left.empty()) {
      const HandOverReader::Step step = reader.Feed(left);
      if (step.used > left.size()) std::abort();
      if (faulty && step.event != HandOverReader::Event::kMalformed) std::abort();
      if (step.event == HandOverReader::Event::kMalformed) faulty = true;
      if (step.event == HandOverReader::Event::kNeedMore && step.used != left.size()) std::abort();
      if (step.event == HandOverReader::Event::kCommandLine) {
        const std::u16string& line = reader.command_line();
        if (line.empty() || line.size() > velmora::kMaxCommandLineUnits) std::abort();
        if (velmora::EncodeCommandLine(line).empty()) std::abort();
      }
      fed += step.used;
      left = left.subspan(step.used);
      if (faulty) break;
    }
    if (faulty) break;
    rest = rest.subspan(now.size());
  }
  if (fed > size) std::abort();
  return 0;
}
