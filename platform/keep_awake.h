#pragma once

namespace velmora {

// Tells the system that someone is watching, so its screen saver and power timers do not end
// a long clip. Where no such service exists, nothing happens.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  virtual void SimulateUserActivity() = 0;
};

}  // namespace velmora
