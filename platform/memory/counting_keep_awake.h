#pragma once

#include "platform/keep_awake.h"

namespace velmora {

// Counts the activity it is told of.
class CountingKeepAwake final : public KeepAwake {
 public:
  void SimulateUserActivity() override { ++count; }
  int count = 0;
};

}  // namespace velmora
