#include "display/qt/velmora_icons.h"

#include <QString>
#include <array>

// The pictures are compiled into this library; a static library's resources must be
// registered by hand, once, before the first look-up.
static void RegisterVelmoraIcons() {
  Q_INIT_RESOURCE(velmora_icons);
}

namespace velmora {
namespace {

constexpr std::array<std::string_view, 12> kIconNames = {"open",    "play", "pause", "stop",
                                                         "options", "zoom", "step",  "previous",
                                                         "velmora", "logo", "sound", "silent"};

}  // namespace

QIcon VelmoraIcon(std::string_view name) {
  static const bool registered = (RegisterVelmoraIcons(), true);
  static_cast<void>(registered);
  for (const std::string_view known : kIconNames) {
    if (name != known) continue;
    return QIcon(QStringLiteral(":/icons/") +
                 QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                 QStringLiteral(".svg"));
  }
  return {};
}

}  // namespace velmora
