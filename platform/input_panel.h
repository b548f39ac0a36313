#pragma once

#include <optional>

namespace velmora {

// A rectangle in screen coordinates, right and bottom exclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What the soft input panel says of itself: whether it is up, and the part of the desktop it
// leaves visible.
struct InputPanelInfo {
  bool up = false;
  ScreenRect visible_desktop;
};

// The soft input panel of a pen device. A desktop has none: Query answers nothing and the
// player leaves its window alone.
class InputPanel {
 public:
  virtual ~InputPanel() = default;
  virtual std::optional<InputPanelInfo> Query() = 0;
  // Raises or lowers the panel; false when it cannot.
  virtual bool Set(const InputPanelInfo& info) = 0;
};

// The desktop's: there is no panel.
class NoInputPanel final : public InputPanel {
 public:
  std::optional<InputPanelInfo> Query() override { return std::nullopt; }
  bool Set(const InputPanelInfo&) override { return false; }
};

}  // namespace velmora
