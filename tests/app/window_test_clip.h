#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::testing {

// The clip of the window tests: 176 x 144 frames at 10 fps, frame i painted with index i in
// grey level 10 * i, with a title when one is given. Built apart from Qt, whose "slots" would
// clash with the writer's.
std::vector<std::uint8_t> WindowTestClip(int frames, std::string_view title);

}  // namespace velmora::testing
