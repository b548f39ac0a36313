#include "platform/desktop/desktop_screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {

int DesktopScreen::BitsPerPixel() const {
  constexpr int kTrueColourBits = 32;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return kTrueColourBits;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->depth() : kTrueColourBits;
}

}  // namespace velmora
