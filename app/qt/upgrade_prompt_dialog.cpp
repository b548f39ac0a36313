/*
 * Lays out an information icon beside the wrapped message, with the check box and the OK and
 * Cancel buttons below. The buttons end the dialog through accept and reject.
 */
#include "app/qt/upgrade_prompt_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "resources/string_table.h"

namespace velmora {

UpgradePromptDialog::UpgradePromptDialog(QWidget* parent, const QString& caption,
                                         const QString& text)
    : QDialog(parent) {
  setWindowTitle(caption);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  auto* message = new QLabel(text, this);
  message->setWordWrap(true);
  message->setObjectName("message");
  // The text's length is passed along with its data, so the conversion does not look for a
  // terminating zero.
  dont_show_ =
      new QCheckBox(QString::fromUtf8(strings::kDontShowAgain.data(),
                                      static_cast<qsizetype>(strings::kDontShowAgain.size())),
                    this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(message, 1);
  auto* layout = new QVBoxLayout(this);
  // `top` was made without a parent; this call gives it to the dialog's layout, which then owns
  // it.
  layout->addLayout(top);
  layout->addWidget(dont_show_);
  layout->addWidget(buttons);
}

// Reads the box itself, so the answer is the same after OK and Cancel, for as long as the dialog
// object lives.
bool UpgradePromptDialog::dont_show_again() const {
  return dont_show_->isChecked();
}

}  // namespace velmora
