#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace velmora {

// Settings held in memory, as text the way a settings file holds them, so tests can plant
// values of the wrong form. Writes can be made to fail.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<std::int32_t> ReadInt(std::string_view section, std::string_view name) override;
  bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) override;
  std::optional<std::string> ReadString(std::string_view section, std::string_view name) override;
  bool WriteString(std::string_view section, std::string_view name,
                   std::string_view value) override;

  // Plants any text as a stored value.
  void SetRaw(std::string_view section, std::string_view name, std::string text);
  // The stored text, or none.
  std::optional<std::string> Raw(std::string_view section, std::string_view name) const;
  void Clear() { values_.clear(); }

  bool fail_writes = false;
  int writes() const { return writes_; }

 private:
  static std::string Key(std::string_view section, std::string_view name);
  std::map<std::string, std::string> values_;
  int writes_ = 0;
};

}  // namespace velmora
