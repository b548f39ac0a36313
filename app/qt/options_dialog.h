#pragma once

#include <QDialog>
#include <functional>

#include "app/core/player_settings.h"
#include "platform/settings_store.h"

class QCheckBox;
class QComboBox;

namespace velmora {

// The Options dialog: the playback speed, the six options of the handheld (two more of its
// boxes are kept hidden) and the desktop's own pause on losing the focus. It edits a copy of
// the settings; OK copies the boxes into it.
class OptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  // `direct_screen_available`: whether frames can be written straight to the screen here;
  // without it the direct-screen box is grey and keeps its value.
  OptionsDialog(QWidget* parent, const PlayerSettings& settings, bool direct_screen_available);

  // The settings it was given, with the choices made. A speed index outside the list stays as
  // it was until an item is chosen.
  const PlayerSettings& choices() const { return choices_; }

  void accept() override;

 private:
  QCheckBox* AddBox(std::string_view label, bool checked, int control);

  PlayerSettings choices_;
  QComboBox* speed_ = nullptr;
  QCheckBox* audio_mute_ = nullptr;
  QCheckBox* zoom_ = nullptr;
  QCheckBox* direct_screen_ = nullptr;
  QCheckBox* show_info_ = nullptr;
  QCheckBox* autoplay_ = nullptr;
  QCheckBox* loop_ = nullptr;
  QCheckBox* pause_on_deactivate_ = nullptr;
};

// The Options command: the dialog over `parent`, window-modal, deleting itself when closed.
// While it is open DirectScreen is off; OK copies and stores every choice and then calls
// `applied`; any other close changes nothing.
OptionsDialog* OpenOptionsDialog(QWidget* parent, PlayerSettings& settings, SettingsStore& store,
                                 bool direct_screen_available, std::function<void()> applied);

}  // namespace velmora
