/*
 * Reads and writes the main window's place in the settings store. Size and position are checked
 * separately on restoring, so a bad or missing one does not stop the other.
 */
#include "app/qt/window_place.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include "app/qt/main_frame.h"

namespace velmora {
namespace {

constexpr int kLargestSide = 16384;

}  // namespace

void RestoreWindowPlace(CMainFrame& frame, SettingsStore& store) {
  const auto left = store.ReadInt(kWindowSection, "Left");
  const auto top = store.ReadInt(kWindowSection, "Top");
  const auto width = store.ReadInt(kWindowSection, "Width");
  const auto height = store.ReadInt(kWindowSection, "Height");
  // The presence tests come first because the values are optional; both sides must pass or neither
  // is used.
  if (width && height && *width >= 64 && *height >= 48 && *width <= kLargestSide &&
      *height <= kLargestSide) {
    frame.resize(*width, *height);
    frame.set_user_resized(store.ReadInt(kWindowSection, "Sized").value_or(0) == 1);
  }
  if (left && top && *left > -kLargestSide && *left<kLargestSide&& * top> - kLargestSide &&
      *top < kLargestSide) {
    // Only onto a screen that is there now: the window's top left part must be on one.
    const QRect title(*left, *top, 64, 24);
    // Any overlap will do: on a single screen 1920 wide, a Left of 1900 still passes, while 1920
    // does not.
    for (const QScreen* screen : QGuiApplication::screens()) {
      if (screen->availableGeometry().intersects(title)) {
        frame.move(*left, *top);
        break;
      }
    }
  }
}

void StoreWindowPlace(const CMainFrame& frame, SettingsStore& store) {
  if (frame.isMaximized() || frame.isFullScreen()) return;  // the normal place stays
  // geometry() leaves the window frame out, as resize() expects, and pos() includes it, as move()
  // expects.
  const QRect place = frame.geometry();
  const QPoint corner = frame.pos();  // with the window system's frame
  store.WriteInt(kWindowSection, "Left", corner.x());
  store.WriteInt(kWindowSection, "Top", corner.y());
  store.WriteInt(kWindowSection, "Width", place.width());
  store.WriteInt(kWindowSection, "Height", place.height());
  store.WriteInt(kWindowSection, "Sized", frame.user_resized() ? 1 : 0);
}

}  // namespace velmora
