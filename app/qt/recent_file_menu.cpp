/*
 * Rebuilds the recent entries of a menu on each Show call: the old actions are removed and
 * scheduled for deletion, then one action per path goes in ahead of the placeholder, which is
 * visible only while there are no entries.
 */
#include "app/qt/recent_file_menu.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace velmora {

RecentFileMenu::RecentFileMenu(QMenu& menu, QAction& placeholder,
                               std::function<void(const std::string&)> open)
    : QObject(&menu), menu_(menu), placeholder_(placeholder), open_(std::move(open)) {
  menu_.setToolTipsVisible(true);
}

void RecentFileMenu::Show(const std::vector<std::string>& paths) {
  for (QAction* item : items_) {
    menu_.removeAction(item);
    item->deleteLater();  // it may be the item being triggered
  }
  items_.clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const QString path = QString::fromStdString(paths[i]);
    // A file name's own ampersands are not shortcut marks.
    QString name = QFileInfo(path).fileName();
    name.replace('&', "&&");
    // The name goes in last, so a "%1" within it stays as it is.
    auto* item = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name), this);
    item->setToolTip(path);
    item->setStatusTip(path);
    // The lambda owns a copy of the path, since `paths` may be gone by the time of the click.
    connect(item, &QAction::triggered, this, [this, file = paths[i]] { open_(file); });
    menu_.insertAction(&placeholder_, item);
    items_.push_back(item);
  }
  placeholder_.setVisible(items_.empty());
}

}  // namespace velmora
