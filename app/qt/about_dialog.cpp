/*
 * Builds the whole About box in its constructor: two labels in a row, filled from the icon set and
 * the string table. Qt's parent links own the labels and the layout, so nothing is deleted by
 * hand.
 */
#include "app/qt/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>

#include "display/qt/velmora_icons.h"
#include "resources/string_table.h"

namespace velmora {
namespace {

QString Text(std::string_view text) {
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  const QString name = Text(strings::kProductName);
  setWindowTitle(QStringLiteral("About %1").arg(name));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* logo = new QLabel(this);
  logo->setObjectName("logo");
  // The ratio keeps the logo sharp on dense screens, where 64 units cover more than 64 pixels.
  logo->setPixmap(VelmoraIcon("logo").pixmap(QSize(64, 64), devicePixelRatioF()));
  auto* text = new QLabel(QStringLiteral("%1\n%2").arg(name, Text(strings::kVersion)), this);
  text->setObjectName("text");
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 16, 24, 16);
  layout->setSpacing(16);
  layout->addWidget(logo, 0, Qt::AlignTop);
  layout->addWidget(text, 1, Qt::AlignVCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace velmora
