#pragma once

#include <QDialog>

class QCheckBox;

namespace velmora {

// The prompt for a file of a newer minor format: its text, a box to silence it, OK and
// Cancel, under the caption "Open <file name>".
class UpgradePromptDialog final : public QDialog {
  Q_OBJECT

 public:
  UpgradePromptDialog(QWidget* parent, const QString& caption, const QString& text);
  bool dont_show_again() const;

 private:
  QCheckBox* dont_show_ = nullptr;
};

}  // namespace velmora
