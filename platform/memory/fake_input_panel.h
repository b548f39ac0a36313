#pragma once

#include <optional>

#include "platform/input_panel.h"

namespace velmora {

// An input panel for tests: it reports what the test set and records what it was told.
class FakeInputPanel final : public InputPanel {
 public:
  std::optional<InputPanelInfo> Query() override {
    ++queries;
    if (fail_query) return std::nullopt;
    return info;
  }
  bool Set(const InputPanelInfo& wanted) override {
    ++sets;
    info = wanted;
    return true;
  }

  InputPanelInfo info;
  bool fail_query = false;
  int queries = 0;
  int sets = 0;
};

}  // namespace velmora
