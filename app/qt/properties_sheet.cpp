/*
 * Shows facts about the open clip and its playback as rows of labels on three tabs.
 * OpenPropertiesSheet gathers the texts once, with ShortDateOf formatting the creation date, and
 * CProperties passes the same set to each page. The page constructors copy their texts into labels
 * through AddField, so the sheet needs neither the document nor the decoder afterwards.
 */
#include "app/qt/properties_sheet.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/core/quenta_doc.h"
#include "app/qt/qt_text.h"
#include "resources/string_table.h"

namespace velmora {

// The form has to exist before a derived page's constructor body runs, since AddField puts its
// rows there.
PropertyPage::PropertyPage(QWidget* parent) : QWidget(parent) {
  form_ = new QFormLayout(this);
  form_->setLabelAlignment(Qt::AlignLeft);
}

// Adds one row, so rows appear in the order of the calls. The control number names the value label
// and is unique only within a page: 1006 is the rating on the first page, the frame rate on the
// second and the average frame rate on the third. Look a label up from its page, not from the
// whole sheet.
void PropertyPage::AddField(int control, std::string_view label, const std::string& text,
                            bool hidden) {
  auto* name = new QLabel(QtText(label), this);
  auto* value = new QLabel(this);
  // The texts come from the file: shown as they are, never read as markup.
  value->setTextFormat(Qt::PlainText);
  value->setText(QtText(text));
  value->setWordWrap(true);
  value->setObjectName(QString::number(control));
  form_->addRow(name, value);
  // Hides the label along with its value, and works only once the row is in the form.
  if (hidden) form_->setRowVisible(value, false);
}

CPropGen::CPropGen(const PropertySheetText& text, QWidget* parent) : PropertyPage(parent) {
  AddField(1007, strings::kFilenameLabel, text.file.file_name);
  AddField(1021, strings::kTitleLabel, text.file.title);
  AddField(1020, strings::kAuthorLabel, text.file.author);
  AddField(1019, strings::kCreatedLabel, text.file.created);
  AddField(1018, strings::kCopyrightLabel, text.file.copyright);
  AddField(1006, strings::kRatingLabel, text.file.rating);
}

CPropDetails::CPropDetails(const PropertySheetText& text, QWidget* parent) : PropertyPage(parent) {
  AddField(1007, strings::kFilenameLabel, text.file.file_name);
  AddField(1001, strings::kFileTypeLabel, text.file.file_type);
  AddField(1002, strings::kFileSizeLabel, text.file.file_size);
  AddField(1003, strings::kMediaLengthLabel, text.file.media_length);
  AddField(1004, strings::kPictureSizeLabel, text.file.picture_size);
  AddField(1009, strings::kTotalFramesLabel, text.file.total_frames);
  AddField(1006, strings::kFrameRateLabel, text.file.frame_rate);
  AddField(1008, strings::kAudioFormatLabel, text.file.audio_format);
  // Hidden, but the row is still made and filled, so its label can be found by name.
  AddField(1005, strings::kColorDepthLabel, text.file.colour_depth, true);
}

// Apart from the file name, these values come from the playback session rather than from the
// file's own texts.
CPropStats::CPropStats(const PropertySheetText& text, QWidget* parent) : PropertyPage(parent) {
  AddField(1007, strings::kFilenameLabel, text.file.file_name);
  AddField(1003, strings::kTotalTimeLabel, text.total_time);
  AddField(1006, strings::kAverageFrameRateLabel, text.average_frame_rate);
}

// The text is needed only during construction. OpenPropertiesSheet passes a temporary that is gone
// once the constructor returns, so a page must not keep a reference to it.
CProperties::CProperties(const PropertySheetText& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QtText(strings::kPropertiesCaption));
  // No help button in the caption, as the handheld's sheet had none.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(new CPropGen(text, tabs_), QtText(strings::kGeneralPage));
  tabs_->addTab(new CPropDetails(text, tabs_), QtText(strings::kDetailsPage));
  tabs_->addTab(new CPropStats(text, tabs_), QtText(strings::kStatisticsPage));
  tabs_->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so it arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

// Gives the date in the short form of the user's locale, or an empty text if there is no such day:
// 30 February fails isValid(), and so does a date whose month is 0.
std::string ShortDateOf(const CreationDate& date) {
  const QDate day(static_cast<int>(date.year), static_cast<int>(date.month),
                  static_cast<int>(date.day));
  if (!day.isValid()) return {};
  return QLocale().toString(day, QLocale::ShortFormat).toStdString();
}

CProperties* OpenPropertiesSheet(const CQuentaDoc& doc, QWidget* parent) {
  const MediaDecoder* decoder = doc.decoder();
  // Without an open clip there is nothing to show, and the caller gets null instead of a sheet.
  if (doc.state() == PlaybackState::kNone || decoder == nullptr) return nullptr;
  // A copy of everything the pages show: the sheet does not follow later changes.
  auto* sheet = new CProperties(
      PropertySheetTextOf(decoder->media_info(), doc.session(), ShortDateOf), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Returns without waiting for the user; the sheet deletes itself on closing, which ends the life
  // of the returned pointer.
  sheet->open();
  return sheet;
}

}  // namespace velmora
