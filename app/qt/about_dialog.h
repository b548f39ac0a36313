#pragma once

#include <QDialog>

namespace velmora {

// The About box: the logo beside the product's name and version, captioned "About " and the
// name. It has no buttons; the caption's close button (or Escape) ends it.
class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent);
};

}  // namespace velmora
