// The real player window on Qt's offscreen platform, used as a person would: keys and
// commands, what the view shows, the Next frame button's picture, pausing on menus, closing
// while playing. The clip is written by the project's own writer.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/core/commands.h"
#include "app/core/quenta_doc.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_app.h"
#include "app/qt/quenta_view.h"
#include "engine/playback_speed.h"
#include "tests/app/window_test_app.h"

namespace velmora::testing {
namespace {

// Drives the application's real window with synthetic key presses, menu signals and action
// triggers, then checks the document's state and the pixels the view draws. The window and the
// document belong to the_app and are shared by these tests, so SetUp puts back the settings they
// rely on and shows the window again. Playback runs inside the key press that starts it:
// Key(Qt::Key_Space) returns after the loop has ended. To act in the middle of playback, a test
// connects a handler to FramePresented and counts frames.
class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc().settings().set_rate = kRateMax;
    doc().settings().autoplay = false;
    doc().settings().loop = false;
    doc().settings().show_info = false;
    doc().settings().zoom = false;
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  }
  CQuentaDoc& doc() { return the_app->document(); }
  CMainFrame& frame() { return the_app->frame(); }
  // The grey level at the centre of the view as it is on screen.
  int CentreLevel() {
    const QImage shot = frame().view()->grab().toImage();
    // The red channel is enough because the clip is grey. The expected levels rise by 10 a frame,
    // so 10 means the first frame and 80 the eighth.
    return qRed(shot.pixel(shot.width() / 2, shot.height() / 2));
  }
  // The cast works for '.' and for capital letters because those Qt key codes equal the character
  // codes. A lower-case 'z' would not give Qt::Key_Z.
  void Key(int key) { QTest::keyClick(&frame(), static_cast<Qt::Key>(key)); }
};

TEST_F(PlayerWindowTest, TheWindowHasTheHandheldsCommands) {
  EXPECT_EQ(frame().windowTitle(), "Velmora");
  QMenu* file = frame().menuBar()->findChildren<QMenu*>().front();
  QStringList texts;
  for (QAction* item : file->actions()) texts << (item->isSeparator() ? "-" : item->text());
  EXPECT_EQ(texts, QStringList({"&Open...", "&Properties...", "-", "Op&tions...", "&About...", "-",
                                "Recent File", "-", "E&xit"}));
  const auto* bar = frame().findChild<QToolBar*>("CommandBar");
  ASSERT_NE(bar, nullptr);
  QStringList tips;
  for (QAction* button : bar->actions()) tips << (button->isSeparator() ? "-" : button->toolTip());
  EXPECT_EQ(tips, QStringList({"Open (Ctrl+O)", "-", "Play (Space)", "Previous frame (,)",
                               "Next frame (.)", "Stop (S)", "-", "Options", "Zoom (Z)"}));
}

TEST_F(PlayerWindowTest, AClipOpensFitsTheWindowAndPlaysWithTheKeys) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("keys.vlm", 8)));
  // Lets the pending resize happen before the size is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(frame().view()->size(), QSize(176, 144)) << "the window fits the picture";
  EXPECT_EQ(CentreLevel(), 10);

  Key('.');
  EXPECT_EQ(doc().state(), PlaybackState::kPaused);
  EXPECT_EQ(CentreLevel(), 20);
  Key(Qt::Key_Space);  // plays to the end at Max
  EXPECT_EQ(doc().state(), PlaybackState::kStopped);
  EXPECT_EQ(CentreLevel(), 80) << "the last frame stays";
  EXPECT_TRUE(frame().action(kCommandPlay)->isEnabled());
  EXPECT_FALSE(frame().action(kCommandStop)->isEnabled());

  Key('Z');
  QCoreApplication::processEvents();
  EXPECT_TRUE(doc().settings().zoom);
  EXPECT_EQ(frame().view()->size(), QSize(352, 288));
  // Switches zoom off again through the command, so the shared window goes back to its unzoomed
  // size as well as the setting.
  Key('Z');
  QCoreApplication::processEvents();
}

TEST_F(PlayerWindowTest, WhilePlayingNextFramePausesAndShowsThePausePicture) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("pause.vlm", 30)));
  doc().settings().set_rate = kRateNormal;  // 100 ms a frame: time to look
  QString tip_while_playing;
  int frames = 0;
  // The handler runs within playback, at the third frame of 30. Without its trigger the key press
  // below would take about 3 seconds, 30 frames at 100 ms.
  const auto connection = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    if (++frames != 3) return;
    tip_while_playing = frame().action(kCommandNextFrame)->toolTip();
    frame().action(kCommandNextFrame)->trigger();
  });
  Key(Qt::Key_Space);
  // The frame outlives this test, so the handler has to go before the locals it captures by
  // reference do.
  QObject::disconnect(connection);
  EXPECT_EQ(tip_while_playing, "Pause (.)");
  EXPECT_EQ(doc().state(), PlaybackState::kPaused);
  EXPECT_EQ(frame().action(kCommandNextFrame)->toolTip(), "Next frame (.)");
  // The third frame has level 30, so pausing neither skipped ahead nor rewound.
  EXPECT_EQ(CentreLevel(), 30);
  Key('S');
  EXPECT_EQ(doc().state(), PlaybackState::kStopped);
  QCoreApplication::processEvents();
  EXPECT_EQ(CentreLevel(), 10) << "Stop rewinds to the first frame";
}

TEST_F(PlayerWindowTest, OpeningAMenuPausesPlayback) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("menu.vlm", 30)));
  doc().settings().set_rate = kRateNormal;
  int frames = 0;
  QMenu* file = frame().menuBar()->findChildren<QMenu*>().front();
  const auto connection = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    // Emitting the signal by hand runs the pause handling without a popup on screen. The later
    // count of exactly 2 shows that no further frame was presented.
    if (++frames == 2) emit file->aboutToShow();
  });
  Key(Qt::Key_Space);
  QObject::disconnect(connection);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(doc().state(), PlaybackState::kPaused);
}

TEST_F(PlayerWindowTest, ZClosingWhilePlayingStopsFirstAndClosesAfterwards) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("close.vlm", 30)));
  doc().settings().set_rate = kRateNormal;
  int frames = 0;
  bool visible_after_close = false;
  const auto connection = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    if (++frames != 2) return;
    frame().close();
    // Read inside the loop, straight after close(), to catch the window still being open at that
    // moment.
    visible_after_close = frame().isVisible();
  });
  Key(Qt::Key_Space);
  QObject::disconnect(connection);
  EXPECT_TRUE(visible_after_close) << "the loop winds up before the window closes";
  EXPECT_EQ(doc().state(), PlaybackState::kStopped);
  // The second close is a queued event, so the event loop has to run before the window can hide.
  QTest::qWait(50);
  EXPECT_FALSE(frame().isVisible()) << "the re-posted close arrives once the loop has returned";
}

}  // namespace
}  // namespace velmora::testing
