/*
 * Checks for a session bus, then for the screen saver's service, and sends the call only when both
 * are there.
 */
#include "platform/desktop/dbus_keep_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace velmora {

void DbusKeepAwake::SimulateUserActivity() {
  static const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusConnectionInterface* names = bus.interface();
  // An error reply makes value() return false, so a failed lookup counts as a service that is not
  // registered.
  if (names == nullptr || !names->isServiceRegistered(kService).value()) return;
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                     kService, QStringLiteral("SimulateUserActivity"));
  bus.call(call, QDBus::NoBlock);
}

}  // namespace velmora
