/*
 * Looks for the help page in three places, the first existing file winning, and opens it through
 * the desktop at a given anchor.
 */
#include "app/qt/help_page.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace velmora {

QString HelpPagePath() {
  const QString installed =
      QCoreApplication::applicationDirPath() + "/" + QStringLiteral(VELMORA_INSTALLED_HELP_PAGE);
  // The canonical path has symbolic links and any ".." resolved.
  if (QFileInfo(installed).isFile()) return QFileInfo(installed).canonicalFilePath();
  const QString shared =
      QStandardPaths::locate(QStandardPaths::GenericDataLocation, "velmora/help/OndrelCE.htm");
  if (!shared.isEmpty()) return shared;
  const QString source = QStringLiteral(VELMORA_SOURCE_HELP_PAGE);
  if (QFileInfo(source).isFile()) return source;
  return {};
}

void OpenHelpPage(const char* anchor) {
  const QString path = HelpPagePath();
  if (path.isEmpty()) return;
  QUrl url = QUrl::fromLocalFile(path);
  // Set separately because fromLocalFile() takes a "#" as part of the file name.
  url.setFragment(QString::fromLatin1(anchor));
  QDesktopServices::openUrl(url);  // false when nothing can open it: nothing more to do
}

}  // namespace velmora
