#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace velmora {

// The recent-file list in the File menu, in the place of its "Recent File" item, which stays
// there, greyed, while the list is empty. Each entry shows its number and file name, with the
// whole path as its tip, and opens through `open`.
class RecentFileMenu final : public QObject {
  Q_OBJECT

 public:
  RecentFileMenu(QMenu& menu, QAction& placeholder, std::function<void(const std::string&)> open);

  void Show(const std::vector<std::string>& paths);
  const std::vector<QAction*>& items() const { return items_; }

 private:
  QMenu& menu_;
  QAction& placeholder_;
  std::function<void(const std::string&)> open_;
  std::vector<QAction*> items_;
};

}  // namespace velmora
