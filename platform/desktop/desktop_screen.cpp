/*
 * Answers depth and size questions from Qt's primary screen, looked up afresh on each call, with a
 * fixed value when there is none.
 */
#include "platform/desktop/desktop_screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {
namespace {

const QScreen* PrimaryScreen() {
  // The cast gives null both without an application object and for a plain QCoreApplication.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::primaryScreen();
}

}  // namespace

int DesktopScreen::BitsPerPixel() const {
  constexpr int kTrueColourBits = 32;
  const QScreen* screen = PrimaryScreen();
  return screen != nullptr ? screen->depth() : kTrueColourBits;
}

int DesktopScreen::ScreenWidth() const {
  const QScreen* screen = PrimaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int DesktopScreen::ScreenHeight() const {
  const QScreen* screen = PrimaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace velmora
