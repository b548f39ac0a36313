// The real player window on Qt's offscreen platform, driven as a person would for what goes
// beyond the handheld: the seek keys, the backward step and its button, the info bar's track
// and the slider as seek bars, the statistics overlay, screenshots (against vlm decode --png
// and velmora --screenshot-at), resuming where a file stopped and the window's place.
// The writer first: Qt defines "slots" as a word of its own.
#include "tests/engine/stream_builder.h"
// clang-format off
#include <gtest/gtest.h>
#include <png.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/quenta_doc.h"
#include "app/core/resume_store.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_app.h"
#include "app/qt/quenta_view.h"
#include "app/qt/seek_controls.h"
#include "app/qt/window_place.h"
#include "engine/playback_speed.h"
#include "platform/memory/memory_settings_store.h"
#include "tests/app/window_test_app.h"
// clang-format on

namespace velmora::testing {
namespace {

// 176 x 144 frames at 10 fps, a key frame every 10; frame i (from 0) painted with index i + 1
// in grey level 5 * (i + 1).
std::string WriteSeekClip(const char* name, int frames) {
  StreamBuilder s;
  s.FileHeader();
  // The metadata carries the frame count, so it has to agree with the number of frames written
  // below.
  s.Chunk(ChunkMetadata, BuildMetadata(static_cast<std::uint16_t>(frames)), kMetadataStatistics);
  s.VideoHeader(1, 50, 176, 144);
  for (int i = 0; i < frames; ++i) {
    SolidFrame frame;
    frame.kind = i % 10 == 0 ? FrameKind::kKey : FrameKind::kP;
    frame.width = 176;
    frame.height = 144;
    frame.fill = static_cast<std::uint8_t>(i + 1);
    // The level must fit a byte, which holds up to 51 frames (5 * 51 = 255). In a longer clip it
    // would wrap and ShownFrame would name the wrong frame. The longest clip here has 45 frames
    // and ends at level 225.
    const auto level = static_cast<std::uint8_t>(5 * (i + 1));
    // Each frame brings the one palette entry it is painted with, so its grey depends on no other
    // frame.
    frame.colours = {{static_cast<std::uint8_t>(i + 1), level, level, level}};
    s.Frame(frame);
  }
  const Bytes bytes = s.Take();
  const std::string path = the_dir->filePath(name).toStdString();
  // The unnamed stream is closed by the end of the statement, so the file is complete when its
  // path is returned. Writing to a name used before replaces that file, which the resume test
  // relies on.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A PNG as RGB24 bytes, and whether it is stored with a palette of 256 colours.
struct ReadPng {
  bool ok = false;
  bool indexed = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
// Reads with libpng's simplified interface in two steps: the first tells how the file is stored,
// the second converts the pixels to RGB. On failure the result comes back with ok false.
ReadPng Read(const std::string& path) {
  ReadPng read;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return read;
  // This must be read before the next line, which replaces the stored format with the one wanted.
  read.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && image.colormap_entries == 256;
  image.format = PNG_FORMAT_RGB;
  read.width = static_cast<int>(image.width);
  read.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE works from the format just set, so the buffer has three bytes a pixel.
  read.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, which the index arithmetic of the zoom
  // comparison counts on.
  read.ok = png_image_finish_read(&image, nullptr, read.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

// The tests drive the one application behind the_app with real key and mouse events and read the
// result off the window's own pixels. Settings, document and window belong to that application and
// not to the test, so SetUp puts back what a test run before in the same process may have changed.
class SeekWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMORA_SCREENSHOT_DIR", the_dir->filePath("shots").toLocal8Bit());
    doc().settings().set_rate = kRateMax;
    // Without autoplay a file just opened stays on its first frame, where the tests start
    // counting.
    doc().settings().autoplay = false;
    doc().settings().loop = false;
    doc().settings().show_info = false;
    doc().settings().zoom = false;
    // With the offer on, reopening a file could bring up a modal question that nobody answers.
    ResumeStore::SetEnabled(the_app->settings_store(), false);
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  }
  CQuentaDoc& doc() { return the_app->document(); }
  CMainFrame& frame() { return the_app->frame(); }
  SeekControls& controls() { return *frame().seek_controls(); }
  // The frame on screen, from the grey level near the bottom of the picture (below where the
  // statistics overlay may be).
  int ShownFrame() {
    // A seek may only have scheduled a repaint; handling the events first brings the picture up to
    // date before it is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = frame().view()->grab().toImage();
    // Undoes the level of WriteSeekClip: a grey of 55 gives 55 / 5 - 1 = 10. Red is enough, as all
    // three channels are equal. Row 130 lies inside the picture's 144 rows.
    return qRed(shot.pixel(shot.width() / 2, 130)) / 5 - 1;
  }
  // Takes an int so that tests can pass characters: Qt's codes for printable ASCII keys are the
  // characters themselves, with letters in upper case.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&frame(), static_cast<Qt::Key>(key), modifiers);
  }
  void Open(const std::string& path) {
    ASSERT_TRUE(the_app->OpenDocumentFile(path));
    QCoreApplication::processEvents();
  }
  // Answers the next question box with `button` once it is up.
  static void AnswerNextQuestion(QMessageBox::StandardButton button, bool& asked) {
    // Call this before the Open that may ask. The question box runs an event loop of its own
    // inside Open, and the timer fires there. If no box comes, it fires the next time events are
    // handled, finds no modal window and leaves `asked` as it was. `asked` is held by reference
    // and must outlive the timer.
    QTimer::singleShot(0, [button, &asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      asked = true;
      box->button(button)->click();
    });
  }
};

TEST_F(SeekWindowTest, TheKeysSeekByTimeKeyFramesAndToTheStart) {
  Open(WriteSeekClip("keys.vlm", 45));
  EXPECT_EQ(ShownFrame(), 0);
  // Frames run from 0 to 44 with key frames at 0, 10, 20, 30 and 40. Right from 10 would reach 60
  // and stops at 44, the last frame. Page Up from 44 goes to 40, but from 20, itself a key frame,
  // to 10. Left from 40 would be -10 and stops at 0.
  struct Step {
    int key;
    int shown;
  };
  // 10 frames a second: 5 s is 50 frames, which this clip does not have.
  for (const Step step :
       {Step{Qt::Key_PageDown, 10}, Step{Qt::Key_PageDown, 20}, Step{Qt::Key_PageUp, 10},
        Step{Qt::Key_Right, 44}, Step{Qt::Key_PageUp, 40}, Step{Qt::Key_Left, 0},
        Step{Qt::Key_End, 0}, Step{Qt::Key_Right, 44}, Step{Qt::Key_Home, 0}}) {
    SCOPED_TRACE(step.key);
    Key(step.key);
    EXPECT_EQ(ShownFrame(), step.shown);
    // The seeker's own number is checked beside the picture, so neither can move without the
    // other.
    EXPECT_EQ(doc().seeker()->shown_frame(), static_cast<std::uint32_t>(step.shown));
  }
  EXPECT_EQ(doc().state(), PlaybackState::kPaused);
  // Playing on goes from the frame shown.
  Key(Qt::Key_PageDown);
  Key(Qt::Key_Space);
  // The clip has already ended here: playback runs in a loop inside the key press, which returns
  // when playing is over.
  EXPECT_EQ(doc().state(), PlaybackState::kStopped);
  EXPECT_EQ(doc().session().shown_frames, 45u) << "frames 11 to 45 were played after the seek";
}

TEST_F(SeekWindowTest, CommaAndTheButtonStepBackExactly) {
  Open(WriteSeekClip("steps.vlm", 25));
  const auto* bar = frame().findChild<QToolBar*>("CommandBar");
  QStringList tips;
  for (QAction* button : bar->actions()) tips << (button->isSeparator() ? "-" : button->toolTip());
  EXPECT_EQ(tips, QStringList({"Open (Ctrl+O)", "-", "Play (Space)", "Previous frame (,)",
                               "Next frame (.)", "Stop (S)", "-", "Options", "Zoom (Z)"}));
  // Any action will do as a start, so that the pointer is not null if the loop finds no match; the
  // check below then fails on the command number instead.
  QAction* previous = frame().findChild<QAction*>();
  for (QAction* action : frame().findChildren<QAction*>()) {
    if (action->data().toInt() == kCommandPreviousFrame) previous = action;
  }
  ASSERT_EQ(previous->data().toInt(), kCommandPreviousFrame);
  EXPECT_TRUE(previous->autoRepeat()) << "holding the key or the button repeats";

  Key(',');
  EXPECT_EQ(ShownFrame(), 0) << "nothing before the first frame";
  for (int i = 0; i < 13; ++i) Key('.');
  EXPECT_EQ(ShownFrame(), 13);
  Key(',');
  EXPECT_EQ(ShownFrame(), 12);
  previous->trigger();
  EXPECT_EQ(ShownFrame(), 11);
  EXPECT_TRUE(doc().seeker()->shown().from_cache);
  Key('.');
  EXPECT_EQ(ShownFrame(), 12) << "the step goes on from the frame shown";
  Key(Qt::Key_PageDown);
  EXPECT_EQ(ShownFrame(), 20);
  // Twelve steps back from frame 20 pass the key frame at 10, so frames 9 and 8 come from the
  // group that begins at frame 0.
  for (int expected = 19; expected >= 8; --expected) {
    Key(',');
    ASSERT_EQ(ShownFrame(), expected);
  }
  // Two steps back before the Page Down and twelve in the loop make 14. The first press, at frame
  // 0, moved nothing, and the bound holds whether or not it is counted.
  EXPECT_GE(doc().seek_times().steps_back, 14u);
}

TEST_F(SeekWindowTest, TheInfoBarsTrackAndTheSliderSeek) {
  // With 41 frames the last is number 40, so one frame is 25 thousandths of the slider or the
  // track and the positions below fall on whole frames.
  Open(WriteSeekClip("track.vlm", 41));
  ASSERT_NE(controls().slider(), nullptr);
  EXPECT_TRUE(controls().slider()->isVisible()) << "the slider stands in for the info bar";
  // Half of the slider's 1000 is half of 40: frame 20.
  controls().slider()->setSliderPosition(500);
  controls().slider()->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(ShownFrame(), 20);
  Key(Qt::Key_PageDown);
  // The next key frame after 20 is 30, and 30 of 40 is 750 thousandths.
  EXPECT_EQ(controls().slider()->value(), 750) << "the slider follows the frame shown";

  frame().findChild<QAction*>();
  doc().settings().show_info = true;
  // The setting was changed directly and not by a command, so the controls have to be told to look
  // at it again.
  controls().Sync();
  frame().view()->update();
  QCoreApplication::processEvents();
  EXPECT_FALSE(controls().slider()->isVisible());
  // The info bar has to be drawn before the place of its track is asked for.
  frame().view()->repaint();
  const VideoRenderer::Track track = frame().view()->track();
  ASSERT_FALSE(track.empty());
  // The view's logical pixels are the renderer's at a device pixel ratio of 1.
  const auto at = [&](int permille) {
    return QPoint(track.left + track.width * permille / 1000, (track.top + track.bottom) / 2);
  };
  QTest::mouseClick(frame().view(), Qt::LeftButton, {}, at(250));
  EXPECT_EQ(ShownFrame(), 10);
  // A drag follows the pointer, past the end of the track too.
  QTest::mousePress(frame().view(), Qt::LeftButton, {}, at(100));
  EXPECT_EQ(ShownFrame(), 4);
  QTest::mouseMove(frame().view(), at(600));
  EXPECT_EQ(ShownFrame(), 24);
  // This point is 40 pixels past the right end and 30 above the track's top. Once a drag has begun
  // its height no longer matters, and the position stops at the last frame.
  QTest::mouseMove(frame().view(), QPoint(track.left + track.width + 40, track.top - 30));
  EXPECT_EQ(ShownFrame(), 40);
  // Letting go is no seek: 600 would be frame 24, yet frame 40 is still shown below.
  QTest::mouseRelease(frame().view(), Qt::LeftButton, {}, at(600));
  // Above the bar a click is no seek.
  QTest::mouseClick(frame().view(), Qt::LeftButton, {}, QPoint(at(250).x(), 10));
  EXPECT_EQ(ShownFrame(), 40);
  doc().settings().show_info = false;
  controls().Sync();
}

TEST_F(SeekWindowTest, TheStatisticsOverlayIsDrawnOverThePictureAndTellsTheFrame) {
  Open(WriteSeekClip("statistics.vlm", 30));
  // Page Down goes to frame 10 and the step to frame 11.
  Key(Qt::Key_PageDown);
  Key('.');
  Key('I');
  ASSERT_TRUE(doc().statistics_shown());
  const PresentationInputs& inputs = doc().presentation();
  ASSERT_GE(inputs.statistics.count, 5u);
  // The overlay counts from one, so frame 11 reads as 12. Its time is that of its start, 11 frames
  // at 10 a second, and it is a P frame because only every tenth is a key frame.
  EXPECT_EQ(inputs.statistics.lines[0], "frame 12 / 30");
  EXPECT_EQ(inputs.statistics.lines[1], "time 00:01.100");
  EXPECT_EQ(inputs.statistics.lines[2], "kind P");
  QCoreApplication::processEvents();
  const QImage shot = frame().view()->grab().toImage();
  // The mask drops the alpha byte, leaving the colour alone.
  EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFFu, 0u) << "the overlay's black box";
  EXPECT_EQ(ShownFrame(), 11) << "the picture around it";
  Key('I');
  EXPECT_FALSE(doc().statistics_shown());
  QCoreApplication::processEvents();
  // With the box gone this pixel is the picture again, grey level 60 for frame 11.
  EXPECT_NE(frame().view()->grab().toImage().pixel(5, 5) & 0xFFFFFFu, 0u);
}

TEST_F(SeekWindowTest, ScreenshotsAreThePalettePicturesVlmDecodeWrites) {
  const std::string clip = VELMORA_DEMO_CLIP_PATH;
  Open(clip);
  // The middle of the demo clip, then one step back from the cache.
  doc().OnSeek({SeekRequest::Kind::kFrame, 111});
  Key(',');
  ASSERT_EQ(doc().seeker()->shown_frame(), 110u);
  ASSERT_TRUE(doc().seeker()->shown().from_cache);
  Key(Qt::Key_F12);
  const QString native = controls().last_screenshot();
  ASSERT_FALSE(native.isEmpty());
  EXPECT_TRUE(native.endsWith("demo-000111.png")) << native.toStdString();
  Key('S', Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(controls().last_screenshot().endsWith("demo-000111-2.png"))
      << "an older screenshot is never written over";
  // Zoom is on just for this one picture: Shift+F12 takes the size on screen, while the plain key
  // above took the clip's own.
  doc().settings().zoom = true;
  Key(Qt::Key_F12, Qt::ShiftModifier);
  doc().settings().zoom = false;
  const QString shown_size = controls().last_screenshot();

  const QString decoded = the_dir->filePath("decoded");
  const QString cli = the_dir->filePath("cli.png");
  // The command line tool decodes the same frame on its own, which gives a reference that owes
  // nothing to the window.
  const std::string vlm = std::string(VLM_PATH) + " decode " + clip + " --png " +
                          decoded.toStdString() + " --start 111 --frames 1 > /dev/null";
  ASSERT_EQ(std::system(vlm.c_str()), 0);
  const std::string velmora =
      std::string(VELMORA_PATH) + " --screenshot-at 111 " + cli.toStdString() + " " + clip;
  ASSERT_EQ(std::system(velmora.c_str()), 0);

  const ReadPng reference = Read(QDir(decoded).filePath("frame_000111.png").toStdString());
  ASSERT_TRUE(reference.ok);
  for (const QString& path : {native, cli}) {
    SCOPED_TRACE(path.toStdString());
    const ReadPng shot = Read(path.toStdString());
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(shot.indexed) << "the palette is kept";
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
    // Compared as one truth value, since a failing EXPECT_EQ would try to print vectors of 230400
    // bytes.
    EXPECT_TRUE(shot.rgb == reference.rgb) << "the same pixels as vlm decode --png";
  }
  // At the shown size: zoom doubles every pixel.
  const ReadPng doubled = Read(shown_size.toStdString());
  ASSERT_TRUE(doubled.ok);
  ASSERT_EQ(doubled.width, 640);
  ASSERT_EQ(doubled.height, 480);
  // Differences are counted and checked once, instead of an assertion for each of 921600 bytes.
  int differences = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Each source pixel covers a square of two by two: the pixel at x 5, y 3 must equal the
        // one at x 2, y 1.
        differences += doubled.rgb[static_cast<std::size_t>((y * 640 + x) * 3 + c)] !=
                       reference.rgb[static_cast<std::size_t>(((y / 2) * 320 + x / 2) * 3 + c)];
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST_F(SeekWindowTest, AReopenedFileOffersToContinueWhereItStopped) {
  ResumeStore::SetEnabled(the_app->settings_store(), true);
  const std::string first = WriteSeekClip("resume.vlm", 30);
  const std::string second = WriteSeekClip("other.vlm", 5);
  Open(first);
  // The place is stored when another file is opened, not at the seek, so each round seeks, opens
  // the second file and then comes back.
  doc().OnSeek({SeekRequest::Kind::kFrame, 17});
  Open(second);  // the first file's place is kept

  bool asked = false;
  // The answer has to be waiting before Open, which does not return while the question is up.
  AnswerNextQuestion(QMessageBox::Yes, asked);
  Open(first);
  EXPECT_TRUE(asked);
  EXPECT_EQ(ShownFrame(), 17);
  EXPECT_EQ(doc().state(), PlaybackState::kPaused) << "Play goes on from there";

  Open(second);
  asked = false;
  AnswerNextQuestion(QMessageBox::No, asked);
  Open(first);
  EXPECT_TRUE(asked);
  EXPECT_EQ(ShownFrame(), 0);

  // A file that changed since starts from the beginning without asking.
  doc().OnSeek({SeekRequest::Kind::kFrame, 9});
  Open(second);
  // One more frame makes the file larger, so its stamp no longer fits the stored one.
  WriteSeekClip("resume.vlm", 31);
  asked = false;
  // An answer is prepared although no question is expected, so a wrong one would be recorded and
  // closed instead of holding the test up.
  AnswerNextQuestion(QMessageBox::Yes, asked);
  Open(first);
  // Lets the waiting timer fire before `asked` is read; otherwise it could still go off during a
  // later step.
  QCoreApplication::processEvents();
  EXPECT_FALSE(asked);
  EXPECT_EQ(ShownFrame(), 0);

  // Turned off, nothing is offered.
  doc().OnSeek({SeekRequest::Kind::kFrame, 9});
  Open(second);
  // Switched off only after the place was stored by opening the second file, so it is the setting
  // and not a missing place that keeps the question away.
  ResumeStore::SetEnabled(the_app->settings_store(), false);
  asked = false;
  AnswerNextQuestion(QMessageBox::Yes, asked);
  Open(first);
  QCoreApplication::processEvents();
  EXPECT_FALSE(asked);
  EXPECT_EQ(ShownFrame(), 0);
}

TEST_F(SeekWindowTest, TheWindowsSizeIsKeptBetweenRuns) {
  MemorySettingsStore store;
  frame().resize(500, 420);
  // The mark is set by hand, as the size above comes from code and not from someone dragging the
  // window's edge.
  frame().set_user_resized(true);
  QCoreApplication::processEvents();
  StoreWindowPlace(frame(), store);
  EXPECT_EQ(store.Raw(kWindowSection, "Width"), "500");
  EXPECT_EQ(store.Raw(kWindowSection, "Sized"), "1");

  frame().resize(320, 320);
  frame().set_user_resized(false);
  RestoreWindowPlace(frame(), store);
  EXPECT_EQ(frame().size(), QSize(500, 420));
  EXPECT_TRUE(frame().user_resized()) << "a size the user chose is kept, not fitted";

  // Sizes out of reason are not believed.
  store.SetRaw(kWindowSection, "Width", "99999");
  frame().set_user_resized(false);
  // One unreasonable number voids the whole stored place: the height and the "Sized" mark in the
  // store are still good, yet neither the size nor the flag changes.
  RestoreWindowPlace(frame(), store);
  EXPECT_EQ(frame().size(), QSize(500, 420));
  EXPECT_FALSE(frame().user_resized());
  frame().resize(320, 320);
}

}  // namespace
}  // namespace velmora::testing
