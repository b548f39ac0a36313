/*
 * Lets the user edit a private copy of the player's settings and passes that copy on only if the
 * dialog is accepted. A picked speed goes into choices_ at once, while the check boxes are read
 * together in accept(). The finished handler set up by OpenOptionsDialog then gives choices_ to
 * the OptionsCommand or cancels it.
 */
#include "app/qt/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>

#include "app/core/options_command.h"
#include "app/qt/help_page.h"
#include "app/qt/qt_text.h"
#include "resources/string_table.h"

namespace velmora {

OptionsDialog::OptionsDialog(QWidget* parent, const PlayerSettings& settings,
                             bool direct_screen_available)
    : QDialog(parent), choices_(settings) {
  setWindowTitle(QtText(strings::kOptionsCaption));
  auto* layout = new QVBoxLayout(this);

  speed_ = new QComboBox(this);
  speed_->setObjectName("1004");
  for (std::string_view label : strings::kSpeedLabels) speed_->addItem(QtText(label));
  // A stored index outside the list selects nothing.
  const bool listed = choices_.set_rate >= 0 && choices_.set_rate < speed_->count();
  speed_->setCurrentIndex(listed ? choices_.set_rate : -1);
  // Connected only after the box is filled and set: adding the first item makes index 0 current,
  // which would overwrite the stored speed. With a stored -2, nothing is selected and choices_
  // still holds -2 until an item is picked. The check on index keeps the "no selection" value -1
  // out of choices_.
  connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) choices_.set_rate = index;
  });
  auto* speed_row = new QFormLayout;
  speed_row->addRow(QtText(strings::kPlaybackSpeedLabel), speed_);
  layout->addLayout(speed_row);

  audio_mute_ = AddBox(strings::kAudioMuteBox, choices_.audio_mute, 1002);
  zoom_ = AddBox(strings::kZoomBox, choices_.zoom, 1007);
  loop_ = AddBox(strings::kContinuousPlayBox, choices_.loop, 1009);
  autoplay_ = AddBox(strings::kAutoplayBox, choices_.autoplay, 1010);
  show_info_ = AddBox(strings::kShowStatusbarBox, choices_.show_info, 1013);
  direct_screen_ = AddBox(strings::kDirectScreenBox, choices_.direct_screen, 1011);
  // A disabled box still reports its check mark, so accept() writes the unchanged value back.
  direct_screen_->setEnabled(direct_screen_available);
  // Two boxes of the handheld's dialog that never took part.
  AddBox(strings::kShowStatsBox, false, 1005)->setVisible(false);
  AddBox(strings::kVerticalInfoBarBox, false, 1006)->setVisible(false);

  // The desktop's own option, apart from the handheld's.
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);
  pause_on_deactivate_ = new QCheckBox(QtText(strings::kPauseOnDeactivateBox), this);
  pause_on_deactivate_->setObjectName("PauseOnDeactivate");
  pause_on_deactivate_->setChecked(choices_.pause_on_deactivate);
  layout->addWidget(pause_on_deactivate_);

  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  const auto help = [] { OpenHelpPage(kHelpOptions); };
  connect(buttons, &QDialogButtonBox::helpRequested, this, help);
  // The main window's help key opens the contents; this shortcut belongs to the dialog and opens
  // the options section, as its Help button does.
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, help);
  layout->addWidget(buttons);
}

// Appends to the dialog's layout, so the layout must exist before the first call and the order of
// calls is the order on screen. The control number becomes the object name, by which the box can
// be found.
QCheckBox* OptionsDialog::AddBox(std::string_view label, bool checked, int control) {
  auto* box = new QCheckBox(QtText(label), this);
  box->setObjectName(QString::number(control));
  box->setChecked(checked);
  layout()->addWidget(box);
  return box;
}

// Reads every box that can be changed. The speed is left out on purpose: its handler has already
// stored it, and currentIndex() may be -1 here, which would replace an unlisted stored value.
void OptionsDialog::accept() {
  choices_.audio_mute = audio_mute_->isChecked();
  choices_.zoom = zoom_->isChecked();
  choices_.direct_screen = direct_screen_->isChecked();
  choices_.show_info = show_info_->isChecked();
  choices_.autoplay = autoplay_->isChecked();
  choices_.loop = loop_->isChecked();
  choices_.pause_on_deactivate = pause_on_deactivate_->isChecked();
  // Must come last: it emits finished, whose handler reads choices().
  QDialog::accept();
}

OptionsDialog* OpenOptionsDialog(QWidget* parent, PlayerSettings& settings, SettingsStore& store,
                                 bool direct_screen_available, std::function<void()> applied) {
  // The command lives as long as the dialog, and ends with it even if it is never closed.
  auto command = std::make_shared<OptionsCommand>(settings, store);
  auto* dialog = new OptionsDialog(parent, command->initial(), direct_screen_available);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [dialog, command, applied = std::move(applied)](int result) {
                     if (result != QDialog::Accepted) {
                       command->Cancel();
                       return;
                     }
                     // The command takes the choices before the callback runs, because the main
                     // window's callback redraws and syncs its menu from the settings.
                     command->Accept(dialog->choices());
                     if (applied) applied();
                   });
  // open() returns at once, so the result arrives through finished. The returned pointer is good
  // only until the dialog closes and deletes itself.
  dialog->open();
  return dialog;
}

}  // namespace velmora
