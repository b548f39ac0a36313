// The Properties sheet and the Options dialog of the real window, offscreen: what the pages
// show, what OK and Cancel leave in the document, the settings file and the Playback menu.
// The dialogs open window-modal without blocking, so the tests press their buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <optional>
#include <vector>

#include "app/core/commands.h"
#include "app/core/quenta_doc.h"
#include "app/qt/main_frame.h"
#include "app/qt/options_dialog.h"
#include "app/qt/properties_sheet.h"
#include "app/qt/quenta_view.h"
#include "engine/playback_speed.h"
#include "tests/app/window_test_app.h"

namespace velmora::testing {
namespace {

// Drives the real main window through its menu actions and compares what a dialog shows with the
// document, the stored settings and the menu's check marks. A test sets the document's settings,
// triggers a command, fetches the dialog with Opened and ends it with Press. The order matters, as
// commands return before their dialog is on screen and Press leaves the dialog deleted. SetUp
// resets the shared document's options in memory only, so values stored by an earlier test in the
// same process stay.
class ShellDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerSettings& settings = doc().settings();
    settings = PlayerSettings{};
    settings.set_rate = kRateMax;
    settings.autoplay = false;
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  }
  CQuentaDoc& doc() { return the_app->document(); }
  CMainFrame& frame() { return the_app->frame(); }
  // Reads the store and not the document, so a test can tell a choice that was only made from one
  // that was saved. It is empty when nothing has been stored under the name.
  std::optional<std::int32_t> Stored(const char* name) {
    return the_app->settings_store().ReadInt("Options", name);
  }
  // The dialog the last command opened, once it is on screen.
  template <typename Dialog>
  Dialog* Opened() {
    // Waits up to two seconds, since the dialog may appear only after the command has returned.
    // Hidden candidates are passed over. On a timeout the result is null, which callers have to
    // check.
    Dialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (Dialog* candidate : frame().findChildren<Dialog*>()) {
            if (candidate->isVisible()) found = candidate;
          }
          return found != nullptr;
        },
        2000);
    return found;
  }
  // Ends the dialog by one of its own buttons. The caller's pointer is dead afterwards, so a test
  // that goes on must fetch a new dialog with Opened.
  static void Press(QDialog* dialog, QDialogButtonBox::StandardButton button) {
    // QPointer turns null when its object is destroyed, which a plain pointer could not show.
    QPointer<QDialog> alive(dialog);
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
    // A deletion asked for with deleteLater waits in the event queue; sending it here makes it
    // happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the dialog deletes itself";
  }
  // The checked items of the Playback menu and its Speed menu.
  QStringList PlaybackMenuChecks() {
    QStringList checked;
    for (QMenu* menu : frame().menuBar()->findChildren<QMenu*>()) {
      // The search goes through submenus too, so the Speed menu is found although it hangs below
      // another one.
      if (menu->title() != "&Playback" && menu->title() != "&Speed") continue;
      for (QAction* item : menu->actions()) {
        // The resume switch is the menu's own, not one of the Options dialog's choices.
        if (item->isChecked() && item->text() != "&Resume where I stopped") checked << item->text();
      }
    }
    return checked;
  }
};

// Value labels carry their control number as object name. A missing one gives a text saying so,
// which makes the comparison fail readably instead of following a null pointer.
QString Field(const QWidget* page, int control) {
  const auto* label = page->findChild<QLabel*>(QString::number(control));
  return label != nullptr ? label->text() : QString("(no control %1)").arg(control);
}

TEST_F(ShellDialogsTest, ThePagesShowTheRulesAtWork) {
  MediaInfo info;
  info.file_name = "clip.vlm";
  info.format_version = 5;
  // Shown in units of 1024: 1535000 / 1024 is a little over 1499.
  info.file_size = 1535000;
  info.frame_count = 1;
  info.width = 176;
  info.height = 144;
  info.frame_rate = 12.5f;
  info.colour_depth = 8;
  info.audio_channels = 1;
  // Shown in whole kilohertz, so 22050 becomes 22.
  info.sample_rate = 22050;
  info.title = "<b>not bold</b>";
  info.created_day = 1;
  info.created_month = 3;
  info.created_year = 2026;
  // The date text follows the default locale, so it is fixed here; otherwise the result would
  // depend on the machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  CProperties sheet(PropertySheetTextOf(info, PlaybackSession{}, ShortDateOf), &frame());
  sheet.show();

  EXPECT_EQ(sheet.windowTitle(), "Properties");
  QTabWidget* tabs = sheet.tabs();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "General");
  EXPECT_EQ(tabs->tabText(1), "Details");
  EXPECT_EQ(tabs->tabText(2), "Statistics");
  EXPECT_EQ(tabs->currentIndex(), 0);
  QWidget* general = tabs->widget(0);
  QWidget* details = tabs->widget(1);
  QWidget* stats = tabs->widget(2);

  EXPECT_EQ(Field(general, 1007), "clip.vlm");
  EXPECT_EQ(Field(general, 1021), "<b>not bold</b>");
  EXPECT_EQ(general->findChild<QLabel*>("1021")->textFormat(), Qt::PlainText)
      << "a file's text is never markup";
  EXPECT_EQ(Field(general, 1019), "3/1/26") << "the user's short date format";
  EXPECT_EQ(Field(general, 1020), "");

  const std::pair<int, const char*> shown[] = {
      {1007, "clip.vlm"}, {1001, "VLM v5"}, {1002, "1499 kBytes"},     {1003, ""},
      {1004, "176x144"},  {1009, "1"},      {1006, "12.5 frames/sec"}, {1008, "22 kHz, mono"},
  };
  for (const auto& [control, text] : shown) EXPECT_EQ(Field(details, control), text) << control;
  // Widgets on a page that is not in front are never visible. Without this switch the check that
  // colour depth is hidden would pass for the wrong reason, and the list of captions would be
  // empty.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(Field(details, 1005), "8 bpp");
  EXPECT_FALSE(details->findChild<QLabel*>("1005")->isVisible()) << "colour depth is hidden";
  QStringList labels;
  for (const QLabel* label : details->findChildren<QLabel*>()) {
    // Captions have no object name, which sets them apart from the values. The one for colour
    // depth is missing from the expected list because it is hidden too.
    if (label->objectName().isEmpty() && label->isVisible()) labels << label->text();
  }
  EXPECT_EQ(labels,
            QStringList({"Filename:", "File type: ", "File size:", "Media length:", "Picture size:",
                         "Total frames:", "Frame rate:", "Audio format:"}));

  EXPECT_EQ(Field(stats, 1007), "clip.vlm");
  EXPECT_EQ(Field(stats, 1003), "") << "no statistics before a run";
  EXPECT_EQ(Field(stats, 1006), "");

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The same day in another locale: the format is looked up at each call and not remembered from
  // the first.
  EXPECT_EQ(PropertySheetTextOf(info, PlaybackSession{}, ShortDateOf).file.created, "01.03.26");
  // 30 February has each number in its own range, so only a check of the whole date can refuse it.
  info.created_day = 30;
  info.created_month = 2;
  EXPECT_EQ(PropertySheetTextOf(info, PlaybackSession{}, ShortDateOf).file.created, "")
      << "an impossible date";
}

TEST_F(ShellDialogsTest, PropertiesOpensOnceAFileIsOpenAndShowsTheLastRun) {
  QAction* properties = frame().action(kCommandProperties);
  // Each test has a process of its own (as ctest runs them): no file has been opened yet.
  if (doc().state() == PlaybackState::kNone) {
    EXPECT_FALSE(properties->isEnabled());
  }
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("stats.vlm", 6, "A title")));
  EXPECT_TRUE(properties->isEnabled());

  properties->trigger();
  CProperties* sheet = Opened<CProperties>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Field(sheet->tabs()->widget(0), 1021), "A title");
  // Opening a file is not a run, so the statistics stay empty until it has been played.
  EXPECT_EQ(Field(sheet->tabs()->widget(2), 1003), "");
  Press(sheet, QDialogButtonBox::Close);
  // The window has the focus back before playing: coming back would pause.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  QCoreApplication::processEvents();

  doc().settings().set_rate = kRateNormal;  // a run with a measurable length
  frame().action(kCommandPlay)->trigger();
  // The action returns when playing is over, so the run's figures can be read at once.
  ASSERT_EQ(doc().state(), PlaybackState::kStopped);
  ASSERT_GT(doc().session().last_playing_time, 0);
  // The text is handed to the sheet when it is made, so the new figures need a new sheet.
  properties->trigger();
  sheet = Opened<CProperties>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(Field(sheet->tabs()->widget(2), 1003),
            QString("%1 ms").arg(doc().session().last_playing_time));
  EXPECT_TRUE(Field(sheet->tabs()->widget(2), 1006).endsWith(" fps"));
  Press(sheet, QDialogButtonBox::Close);
}

TEST_F(ShellDialogsTest, OptionsShowsTheStoredChoices) {
  doc().settings().set_rate = kRateDouble;
  doc().settings().audio_mute = true;
  doc().settings().direct_screen = true;
  frame().action(kCommandOptions)->trigger();
  auto* dialog = Opened<OptionsDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Options");
  auto* speed = dialog->findChild<QComboBox*>("1004");
  ASSERT_NE(speed, nullptr);
  QStringList speeds;
  for (int i = 0; i < speed->count(); ++i) speeds << speed->itemText(i);
  EXPECT_EQ(speeds, QStringList({"x 0.5", "x 1", "x 2", "Max"}));
  // A speed's place in the list is its stored number, 2 for double.
  EXPECT_EQ(speed->currentIndex(), 2);

  // Hidden boxes are listed as well: they exist in the dialog and hold a state, but are not shown.
  const struct {
    int control;
    const char* label;
    bool visible;
    bool checked;
  } boxes[] = {
      {1002, "Audio Mute", true, true},       {1007, "2 x Zoom ", true, false},
      {1009, "Continuous play", true, false}, {1010, "Autoplay on open", true, false},
      {1013, "Show statusbar", true, false},  {1011, "Directscreen access", true, true},
      {1005, "Show Stats", false, false},     {1006, "Vertical Info Bar", false, false},
  };
  for (const auto& box : boxes) {
    const auto* check = dialog->findChild<QCheckBox*>(QString::number(box.control));
    ASSERT_NE(check, nullptr) << box.control;
    EXPECT_EQ(check->text(), box.label);
    EXPECT_EQ(check->isVisible(), box.visible) << box.label;
    EXPECT_EQ(check->isChecked(), box.checked) << box.label;
  }
  EXPECT_FALSE(dialog->findChild<QCheckBox*>("1011")->isEnabled())
      << "no direct writing on the desktop: grey, with the stored value";
  EXPECT_TRUE(dialog->findChild<QCheckBox*>("PauseOnDeactivate")->isChecked());
  // The document's value is switched off while the dialog is up, though the box shows the stored
  // one. Cancel has to bring it back, as the last line checks.
  EXPECT_FALSE(doc().settings().direct_screen) << "off while the dialog is open";
  EXPECT_NE(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), nullptr);
  Press(dialog, QDialogButtonBox::Cancel);
  EXPECT_TRUE(doc().settings().direct_screen);
}

TEST_F(ShellDialogsTest, OkStoresEveryChoiceAndShowsItAtOnce) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("options.vlm", 3)));
  QCoreApplication::processEvents();
  // Without the info bar the view is exactly the picture's size, which makes the added height
  // below easy to tell.
  ASSERT_EQ(frame().view()->size(), QSize(176, 144));
  frame().action(kCommandOptions)->trigger();
  auto* dialog = Opened<OptionsDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QComboBox*>("1004")->setCurrentIndex(kRateDouble);
  // A click flips a box, so from the defaults this turns the info bar, the loop and the mute on
  // and pausing on deactivation off.
  for (const char* control : {"1013", "1009", "1002", "PauseOnDeactivate"}) {
    dialog->findChild<QCheckBox*>(control)->click();
  }
  Press(dialog, QDialogButtonBox::Ok);
  QCoreApplication::processEvents();

  EXPECT_EQ(doc().settings().set_rate, kRateDouble);
  EXPECT_TRUE(doc().settings().show_info);
  EXPECT_TRUE(doc().settings().loop);
  EXPECT_TRUE(doc().settings().audio_mute);
  EXPECT_FALSE(doc().settings().pause_on_deactivate);
  EXPECT_TRUE(doc().settings().direct_screen) << "the grey box kept its value";
  // OK writes all eight values, those nobody touched included: "Zoom" and "Autoplay" are stored as
  // 0.
  const std::pair<const char*, int> stored[] = {
      {"SetRate", 2},  {"AudioMute", 1},    {"Zoom", 0},     {"Loop", 1},
      {"Autoplay", 0}, {"DirectScreen", 1}, {"ShowInfo", 1}, {"PauseOnDeactivate", 0},
  };
  for (const auto& [name, value] : stored) EXPECT_EQ(Stored(name), value) << name;
  EXPECT_EQ(frame().view()->size(), QSize(176, 144 + 24)) << "the info bar shows at once";
  EXPECT_EQ(PlaybackMenuChecks(), QStringList({"&Mute", "&Loop", "&Info bar", "x 2"}));
}

TEST_F(ShellDialogsTest, CancelChangesNothing) {
  // The document now differs from the store. Cancel must neither save this value nor replace it by
  // the stored one.
  doc().settings().zoom = true;  // toggled, not stored
  const char* const names[] = {"SetRate",      "Zoom",     "ShowInfo",
                               "DirectScreen", "Autoplay", "PauseOnDeactivate"};
  // Taken as optionals, so a value that was never stored must still be missing afterwards and not
  // turn up as a default.
  std::vector<std::optional<std::int32_t>> before;
  for (const char* name : names) before.push_back(Stored(name));
  frame().action(kCommandOptions)->trigger();
  auto* dialog = Opened<OptionsDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QComboBox*>("1004")->setCurrentIndex(kRateHalf);
  for (const char* control : {"1013", "1007", "1010", "PauseOnDeactivate"}) {
    dialog->findChild<QCheckBox*>(control)->click();
  }
  Press(dialog, QDialogButtonBox::Cancel);
  EXPECT_EQ(doc().settings().set_rate, kRateMax);
  EXPECT_TRUE(doc().settings().zoom);
  EXPECT_FALSE(doc().settings().show_info);
  EXPECT_TRUE(doc().settings().direct_screen);
  EXPECT_TRUE(doc().settings().pause_on_deactivate);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(Stored(names[i]), before[i]) << names[i] << " is not stored";
  }
}

TEST_F(ShellDialogsTest, ASpeedOutsideTheListIsKeptUntilOneIsChosen) {
  // The list has four speeds, so 7 has no row to select.
  doc().settings().set_rate = 7;
  frame().action(kCommandOptions)->trigger();
  auto* dialog = Opened<OptionsDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QComboBox*>("1004")->currentIndex(), -1) << "no selection";
  // OK without a selection leaves the speed alone; taking the index as it is would store -1.
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(doc().settings().set_rate, 7);
  EXPECT_EQ(Stored("SetRate"), 7) << "the odd value is stored back";
  EXPECT_EQ(PlaybackMenuChecks(), QStringList()) << "no speed checked";

  frame().action(kCommandOptions)->trigger();
  dialog = Opened<OptionsDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QComboBox*>("1004")->setCurrentIndex(kRateNormal);
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(Stored("SetRate"), 1);
  EXPECT_EQ(PlaybackMenuChecks(), QStringList({"x 1"}));
}

TEST_F(ShellDialogsTest, OptionsWhilePlayingPausesFirst) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("playing.vlm", 30)));
  doc().settings().set_rate = kRateNormal;
  int frames = 0;
  // The command is given from inside the playback loop, at the second frame, as a key press during
  // playing would be.
  const auto connection = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    if (++frames == 2) frame().action(kCommandOptions)->trigger();
  });
  frame().action(kCommandPlay)->trigger();
  // The handler counts in a local variable, so it is taken off before that variable goes out of
  // scope.
  QObject::disconnect(connection);
  EXPECT_EQ(doc().state(), PlaybackState::kPaused);
  EXPECT_EQ(frames, 2) << "no frame is shown once the command came";
  // The dialog must not open inside the loop that is still showing frames, so the command only
  // pauses there, and Opened waits for the dialog to come up afterwards.
  auto* dialog = Opened<OptionsDialog>();
  ASSERT_NE(dialog, nullptr) << "the dialog opens once the loop has returned";
  EXPECT_FALSE(doc().in_playback_loop());
  Press(dialog, QDialogButtonBox::Cancel);
}

}  // namespace
}  // namespace velmora::testing
