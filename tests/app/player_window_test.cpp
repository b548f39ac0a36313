// The real player window on Qt's offscreen platform, used as a person would: keys and
// commands, what the view shows, the Next frame button's picture, pausing on menus, closing
// while playing. The clip is written by the project's own writer.
// The writer first: Qt defines "slots" as a word of its own.
#include "tests/engine/stream_builder.h"
// clang-format off
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <fstream>

#include "app/core/commands.h"
#include "app/core/quenta_doc.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_app.h"
#include "app/qt/quenta_view.h"
#include "engine/playback_speed.h"
// clang-format on

namespace velmora::testing {
namespace {

CQuentaApp* the_app = nullptr;
QTemporaryDir* the_dir = nullptr;

// 176 x 144 frames at 10 fps, frame i painted with index i in grey level 10 * i.
std::string WriteClip(const char* name, int frames) {
  StreamBuilder s;
  s.FileHeader();
  s.Chunk(ChunkMetadata, BuildMetadata(static_cast<std::uint16_t>(frames)), kMetadataStatistics);
  s.VideoHeader(1, 50, 176, 144);
  for (int i = 1; i <= frames; ++i) {
    SolidFrame frame;
    frame.kind = i == 1 ? FrameKind::kKey : FrameKind::kP;
    frame.width = 176;
    frame.height = 144;
    frame.fill = static_cast<std::uint8_t>(i);
    const auto level = static_cast<std::uint8_t>(10 * i);
    frame.colours = {{static_cast<std::uint8_t>(i), level, level, level}};
    s.Frame(frame);
  }
  const Bytes bytes = s.Take();
  const std::string path = the_dir->filePath(name).toStdString();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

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
    return qRed(shot.pixel(shot.width() / 2, shot.height() / 2));
  }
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
  EXPECT_EQ(tips, QStringList({"Open (Ctrl+O)", "-", "Play (Space)", "Next frame (.)", "Stop (S)",
                               "-", "Options", "Zoom (Z)"}));
}

TEST_F(PlayerWindowTest, AClipOpensFitsTheWindowAndPlaysWithTheKeys) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("keys.vlm", 8)));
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
  Key('Z');
  QCoreApplication::processEvents();
}

TEST_F(PlayerWindowTest, WhilePlayingNextFramePausesAndShowsThePausePicture) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("pause.vlm", 30)));
  doc().settings().set_rate = kRateNormal;  // 100 ms a frame: time to look
  QString tip_while_playing;
  int frames = 0;
  const auto connection = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    if (++frames != 3) return;
    tip_while_playing = frame().action(kCommandNextFrame)->toolTip();
    frame().action(kCommandNextFrame)->trigger();
  });
  Key(Qt::Key_Space);
  QObject::disconnect(connection);
  EXPECT_EQ(tip_while_playing, "Pause (.)");
  EXPECT_EQ(doc().state(), PlaybackState::kPaused);
  EXPECT_EQ(frame().action(kCommandNextFrame)->toolTip(), "Next frame (.)");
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
    visible_after_close = frame().isVisible();
  });
  Key(Qt::Key_Space);
  QObject::disconnect(connection);
  EXPECT_TRUE(visible_after_close) << "the loop winds up before the window closes";
  EXPECT_EQ(doc().state(), PlaybackState::kStopped);
  QTest::qWait(50);
  EXPECT_FALSE(frame().isVisible()) << "the re-posted close arrives once the loop has returned";
}

}  // namespace
}  // namespace velmora::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir dir;
  velmora::testing::the_dir = &dir;
  qputenv("VELMORA_SETTINGS_FILE", dir.filePath("settings.conf").toLocal8Bit());
  qputenv("SDL_AUDIODRIVER", "dummy");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "velmora";
  char* qt_argv[] = {name, nullptr};
  velmora::CQuentaApp app(qt_argc, qt_argv);
  app.setQuitOnLastWindowClosed(false);
  int status = 0;
  if (!app.InitInstance(status)) return 1;
  velmora::testing::the_app = &app;
  return RUN_ALL_TESTS();
}
