#pragma once

#include "platform/keep_awake.h"

namespace velmora {

// The freedesktop screen saver's SimulateUserActivity on the session bus, sent without
// waiting for an answer. Without a session bus or the service, nothing happens.
class DbusKeepAwake final : public KeepAwake {
 public:
  void SimulateUserActivity() override;
};

}  // namespace velmora
