#pragma once

#include <QDialog>
#include <QWidget>
#include <string>
#include <string_view>

#include "app/core/property_sheet_text.h"

class QFormLayout;
class QTabWidget;

namespace velmora {

class CQuentaDoc;

// One read-only page of the Properties sheet: a label and a static text per field, each text
// named by its control number ("1007" is the file name on every page).
class PropertyPage : public QWidget {
  Q_OBJECT

 public:
  explicit PropertyPage(QWidget* parent);

 protected:
  // A field whose text is empty shows nothing after its label; a hidden field shows neither.
  void AddField(int control, std::string_view label, const std::string& text, bool hidden = false);

 private:
  QFormLayout* form_ = nullptr;
};

// "General": the file name and the file's own metadata.
class CPropGen final : public PropertyPage {
  Q_OBJECT

 public:
  CPropGen(const PropertySheetText& text, QWidget* parent);
};

// "Details": format, size, length, picture, frame rate, audio.
class CPropDetails final : public PropertyPage {
  Q_OBJECT

 public:
  CPropDetails(const PropertySheetText& text, QWidget* parent);
};

// "Statistics": how the last run played.
class CPropStats final : public PropertyPage {
  Q_OBJECT

 public:
  CPropStats(const PropertySheetText& text, QWidget* parent);
};

// The Properties sheet: the three pages on tabs, the first one shown, and a Close button.
// Nothing on it can be edited and nothing is written back.
class CProperties final : public QDialog {
  Q_OBJECT

 public:
  CProperties(const PropertySheetText& text, QWidget* parent);
  QTabWidget* tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_ = nullptr;
};

// The creation date in the user's short date format (the default locale's).
std::string ShortDateOf(const CreationDate& date);

// The Properties command: the sheet of the open file, built from its facts and the last run's
// statistics as they are now, opened window-modal over `parent`; it deletes itself when closed.
// None without an open file.
CProperties* OpenPropertiesSheet(const CQuentaDoc& doc, QWidget* parent);

}  // namespace velmora
