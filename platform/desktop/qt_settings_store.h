#pragma once

#include <QSettings>
#include <memory>

#include "platform/settings_store.h"

namespace velmora {

// The desktop's settings: QSettings of organisation "Velmora Applications", application
// "Velmora" (on Linux ~/.config/Velmora Applications/Velmora.conf), one group per section.
// Whatever type a value was stored with, only a plain 32-bit number, or a plain text, is
// believed.
class QtSettingsStore final : public SettingsStore {
 public:
  QtSettingsStore();
  // A store on a given file, for tests and for running beside the user's own settings.
  explicit QtSettingsStore(const QString& ini_path);

  std::optional<std::int32_t> ReadInt(std::string_view section, std::string_view name) override;
  bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) override;
  std::optional<std::string> ReadString(std::string_view section, std::string_view name) override;
  bool WriteString(std::string_view section, std::string_view name,
                   std::string_view value) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace velmora
