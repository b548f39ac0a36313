// The player's shell on Qt's offscreen platform: start-up, one copy only, the recent-file list,
// the About box and help. This test program is the first copy of the player, started with a
// file that is not there; second copies are the real `velmora` program, started beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <functional>

#include "app/core/commands.h"
#include "app/core/hand_over_message.h"
#include "app/core/quenta_doc.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_app.h"
#include "app/qt/recent_file_menu.h"
#include "engine/playback_speed.h"
#include "platform/desktop/qt_settings_store.h"
#include "tests/app/window_test_clip.h"

namespace velmora::testing {
namespace {

// These point at locals of main, which sets them before the tests run and outlives them; nothing
// here owns or deletes them.
CQuentaApp* the_app = nullptr;
QTemporaryDir* the_dir = nullptr;
QStringList* start_up_messages = nullptr;

QString Folder() {
  return the_dir->path();
}
std::string WriteClip(const std::string& name, int frames = 3) {
  const std::vector<std::uint8_t> bytes = WindowTestClip(frames, {});
  const std::string path = Folder().toStdString() + "/" + name;
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the path is handed to another process. An existing clip of the same name is replaced.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}
QString SocketPath(const QString& runtime) {
  return runtime + "/WCE_VelmoraMPlayerClass";
}

// Answers every modal window that comes up while it lives: `inspect` sees it, then it is closed
// as a person would close it. No test waits on a box nobody closes.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<void(QWidget&)> inspect = {}) : inspect_(std::move(inspect)) {
    timer_.setInterval(5);
    // Polls because a modal box blocks the code that opened it: the timer still fires inside the
    // box's own event loop. The watcher must therefore exist before the action that opens the box.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      // Only message boxes leave a text; other dialogs are just shown to `inspect` and closed.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) messages_ << box->text();
      timer_.stop();  // `inspect` may wait for events: no second look meanwhile
      if (inspect_) inspect_(*modal);
      modal->close();
      timer_.start();
    });
    timer_.start();
  }
  const QStringList& messages() const { return messages_; }

 private:
  std::function<void(QWidget&)> inspect_;
  QTimer timer_;
  QStringList messages_;
};

// Takes the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;
 public slots:
  // Qt calls this by its name, given as "Open" to setUrlHandler, so it has to remain a slot with
  // that spelling.
  void Open(const QUrl& url) { urls << url; }
};

// Runs the real player with `arguments` to its end while this copy goes on serving; its exit
// code, or -1 when it did not end in time.
int RunPlayer(const QStringList& arguments, const QString& runtime = {},
              QString* error_output = nullptr) {
  QProcess player;
  // Without a runtime folder the child inherits the one main has set, and so finds this process as
  // the first copy. Another folder makes it look for a different first copy.
  if (!runtime.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    player.setProcessEnvironment(environment);
  }
  // Bare names such as "second.vlm" are resolved by the child against this folder, where WriteClip
  // puts its files.
  player.setWorkingDirectory(Folder());
  // Set up before the start so that a quick exit cannot be missed.
  QSignalSpy finished(&player, &QProcess::finished);
  player.start(VELMORA_PLAYER, arguments);
  // The spy waits in an event loop, which lets this process answer the child's hand-over.
  // QProcess::waitForFinished would block it, and the two would wait for each other.
  if (!finished.wait(15000)) {
    player.kill();
    player.waitForFinished();
    return -1;
  }
  if (error_output != nullptr)
    *error_output = QString::fromLocal8Bit(player.readAllStandardError());
  // A crash counts as -1 as well, so it cannot pass for an ordinary exit code.
  return player.exitStatus() == QProcess::NormalExit ? player.exitCode() : -1;
}

// A client speaking to a first copy from this process, as a second copy or as a hostile one.
class RawClient {
 public:
  bool Connect(const QString& path) {
    // The kernel takes the connection before the server looks at it: waiting here does not
    // keep the first copy in this process from serving.
    socket_.connectToServer(path);
    return socket_.waitForConnected(1000);
  }
  void Send(const std::vector<std::uint8_t>& bytes) {
    // The write is buffered: a large message leaves bit by bit as later waits run the event loop.
    socket_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  // The first copy's answer to one request, or -1 when none came.
  int Answer() {
    QSignalSpy ready(&socket_, &QLocalSocket::readyRead);
    // Bytes that have already arrived may give no further signal, so they are looked for before
    // waiting.
    if (socket_.bytesAvailable() == 0 && !ready.wait(2000)) return -1;
    char answer = 0;
    return socket_.read(&answer, 1) == 1 ? answer : -1;
  }
  bool WaitUntilDropped(int milliseconds) {
    // A socket that is already closed sends no second disconnected signal, and waiting for one
    // would use up the whole time.
    if (socket_.state() == QLocalSocket::UnconnectedState) return true;
    QSignalSpy gone(&socket_, &QLocalSocket::disconnected);
    return gone.wait(milliseconds) || socket_.state() == QLocalSocket::UnconnectedState;
  }
  QLocalSocket& socket() { return socket_; }

 private:
  QLocalSocket socket_;
};

// The tests share one running player. SetUp puts back three settings and the active window, but
// the open file and the recent-file list carry over from one test to the next.
class PlayerShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc().settings().set_rate = kRateMax;
    // With autoplay off an opened file rests in kReady, and with loop off a run comes to an end;
    // tests below count on both.
    doc().settings().autoplay = false;
    doc().settings().loop = false;
    frame().show();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  }
  CQuentaDoc& doc() { return the_app->document(); }
  CMainFrame& frame() { return the_app->frame(); }
  std::string OpenFile() {
    // Gives the name without its folder, or an empty string while no file is open.
    return doc().decoder() != nullptr ? doc().decoder()->media_info().file_name : std::string();
  }
  // Another window takes the front.
  void PutAnotherWindowInFront(QWidget& other) {
    other.show();
    other.activateWindow();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(frame().isActiveWindow());
  }
  QStringList RecentMenuTexts() {
    QStringList texts;
    for (QAction* item : frame().recent_file_menu().items()) texts << item->text();
    return texts;
  }
};

TEST_F(PlayerShellTest, AMissingFileOnTheCommandLineShowsTheMessageAndThePlayerStaysOpen) {
  EXPECT_EQ(*start_up_messages, QStringList{"Can't open file."});
  EXPECT_TRUE(frame().isVisible());
  // Holds only while no earlier test has opened a file in the shared player, so this test has to
  // stay ahead of those that do.
  EXPECT_EQ(doc().state(), PlaybackState::kNone);
}

TEST_F(PlayerShellTest, ScriptedRunsOpenQuotedCommandLinesAndReportAMissingFile) {
  const QString clip = QString::fromStdString(WriteClip("my clip.vlm"));
  // QProcess passes arguments without a shell, so the quotes reach the player as part of the text.
  for (const QString& argument : {'"' + clip + '"', '"' + clip + "\" and more text"}) {
    QProcess player;
    player.start(VELMORA_PLAYER, {"--quit-at-end", "--framecrc", argument});
    // This wait blocks the first copy's event loop, so a scripted run has to finish without an
    // answer from it.
    ASSERT_TRUE(player.waitForFinished(15000)) << argument.toStdString();
    EXPECT_EQ(player.exitCode(), 0) << argument.toStdString();
    // One "frame " line for each of the clip's three frames.
    EXPECT_EQ(player.readAllStandardOutput().count("frame "), 3) << argument.toStdString();
  }
  QString errors;
  EXPECT_EQ(RunPlayer({"--quit-at-end", Folder() + "/gone.vlm"}, {}, &errors), 1);
  EXPECT_TRUE(errors.contains("velmora: Can't open file.")) << errors.toStdString();
}

TEST_F(PlayerShellTest, TheRecentFileListAfterFourAndFiveOpens) {
  // Opens the settings file anew on each call, which shows that the list is stored with every open
  // and not just at exit. A missing entry reads as "-".
  const auto stored = [] {
    QtSettingsStore store(Folder() + "/settings.conf");
    QStringList files;
    for (const char* name : {"File1", "File2", "File3", "File4"}) {
      files << QString::fromStdString(store.ReadString("Recent File List", name).value_or("-"));
    }
    return files;
  };
  std::vector<std::string> paths;
  // The ampersand in the last name would mark a shortcut key in a menu, so the menu text has to
  // double it.
  for (const char* name : {"r1.vlm", "r2.vlm", "r3.vlm", "r4.vlm", "r&5.vlm"}) {
    paths.push_back(WriteClip(name));
  }
  for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(the_app->OpenDocumentFile(paths[i]));
  EXPECT_EQ(RecentMenuTexts(), QStringList({"&1 r4.vlm", "&2 r3.vlm", "&3 r2.vlm", "&4 r1.vlm"}));
  EXPECT_FALSE(frame().action(kCommandRecentFile)->isVisible()) << "the list takes its place";
  EXPECT_EQ(frame().recent_file_menu().items()[0]->toolTip(), QString::fromStdString(paths[3]));
  EXPECT_EQ(stored(),
            QStringList({QString::fromStdString(paths[3]), QString::fromStdString(paths[2]),
                         QString::fromStdString(paths[1]), QString::fromStdString(paths[0])}));

  ASSERT_TRUE(the_app->OpenDocumentFile(paths[4]));
  // The fifth file goes to the front and pushes r1, the oldest, off the list of four.
  EXPECT_EQ(RecentMenuTexts(), QStringList({"&1 r&&5.vlm", "&2 r4.vlm", "&3 r3.vlm", "&4 r2.vlm"}));
  EXPECT_EQ(stored().front(), QString::fromStdString(paths[4]));
  EXPECT_EQ(stored().back(), QString::fromStdString(paths[1]));

  // An entry opens its file and comes first; one whose file has gone says so and changes
  // nothing, neither the list nor the file that is open.
  frame().recent_file_menu().items()[2]->trigger();
  EXPECT_EQ(OpenFile(), "r3.vlm");
  EXPECT_EQ(RecentMenuTexts(), QStringList({"&1 r3.vlm", "&2 r&&5.vlm", "&3 r4.vlm", "&4 r2.vlm"}));
  // paths[3] is r4, the entry that is now third.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(paths[3])));
  ModalWatcher watcher;
  frame().recent_file_menu().items()[2]->trigger();
  EXPECT_EQ(watcher.messages(), QStringList{"Can't open file."});
  EXPECT_EQ(OpenFile(), "r3.vlm");
  EXPECT_EQ(RecentMenuTexts(), QStringList({"&1 r3.vlm", "&2 r&&5.vlm", "&3 r4.vlm", "&4 r2.vlm"}));
}

TEST_F(PlayerShellTest, TheAboutBoxShowsTheNameTheVersionAndTheLogo) {
  QString caption, text;
  bool logo = false;
  // Starts as true, and the logo as false, so the test fails if the box never appears and the
  // lambda never runs.
  bool buttons = true;
  ModalWatcher watcher([&](QWidget& dialog) {
    caption = dialog.windowTitle();
    if (auto* label = dialog.findChild<QLabel*>("text")) text = label->text();
    if (auto* picture = dialog.findChild<QLabel*>("logo")) logo = !picture->pixmap().isNull();
    buttons = !dialog.findChildren<QAbstractButton*>().isEmpty();
  });
  frame().action(kCommandAbout)->trigger();  // returns once the box is closed
  EXPECT_EQ(caption, "About Velmora Media Player");
  EXPECT_EQ(text, "Velmora Media Player\nVersion 2.0 (Build 22)");
  EXPECT_TRUE(logo);
  EXPECT_FALSE(buttons) << "the caption's close button ends it";
}

TEST_F(PlayerShellTest, F1OpensTheHelpPageAtItsContents) {
  UrlCatcher catcher;
  // Takes over file URLs for the whole process, so no browser starts. It is undone before the
  // checks, since a failed ASSERT would otherwise leave Qt with a handler that no longer exists.
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  QTest::keyClick(&frame(), Qt::Key_F1);
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(catcher.urls.size(), 1);
  const QUrl url = catcher.urls.front();
  EXPECT_EQ(url.fileName(), "OndrelCE.htm");
  EXPECT_EQ(url.fragment(), "Main_Contents");
  // The URL has to lead to a real page that contains the anchors, not just be well formed.
  QFile page(url.toLocalFile());
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray html = page.readAll();
  for (const char* anchor : {"id=\"Main_Contents\"", "id=\"options\"", "name=\"options\""}) {
    EXPECT_TRUE(html.contains(anchor)) << anchor;
  }
}

TEST_F(PlayerShellTest, TheOptionsDialogsHelpOpensTheOptionsAndTheDialogKeepsAFileOut) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("shown.vlm")));
  WriteClip("waiting.vlm");
  frame().action(kCommandOptions)->trigger();  // window-modal: the call returns at once
  // The dialog comes up through the event loop, so its button box is polled for instead of
  // expected at once.
  QTRY_VERIFY(frame().findChild<QDialogButtonBox*>() != nullptr);
  auto* buttons = frame().findChild<QDialogButtonBox*>();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  buttons->button(QDialogButtonBox::Help)->click();
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls.front().fileName(), "OndrelCE.htm");
  EXPECT_EQ(catcher.urls.front().fragment(), "options");

  // The second copy exits with 0 although its file is turned away; only the open file shows the
  // refusal.
  EXPECT_EQ(RunPlayer({"waiting.vlm"}), 0);
  EXPECT_EQ(OpenFile(), "shown.vlm") << "not under an open dialog";
  buttons->button(QDialogButtonBox::Cancel)->click();
  // Waits until the dialog is gone from the window's children. The same command then succeeds, so
  // the open dialog was what kept the file out.
  QTRY_VERIFY(frame().findChild<QDialogButtonBox*>() == nullptr);
  EXPECT_EQ(RunPlayer({"waiting.vlm"}), 0);
  EXPECT_EQ(OpenFile(), "waiting.vlm");
}

TEST_F(PlayerShellTest, ASecondCopyHandsItsFileOverOrOnlyBringsTheFirstForward) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("first.vlm")));
  WriteClip("second.vlm");
  const QString spaced = QString::fromStdString(WriteClip("with space.vlm"));

  // A path relative to the second copy's own folder, and a quoted one followed by more text.
  EXPECT_EQ(RunPlayer({"second.vlm"}), 0);
  EXPECT_EQ(OpenFile(), "second.vlm");
  EXPECT_EQ(doc().state(), PlaybackState::kReady);
  EXPECT_EQ(RecentMenuTexts().front(), "&1 second.vlm");
  EXPECT_EQ(RunPlayer({'"' + spaced + "\" more"}), 0);
  EXPECT_EQ(OpenFile(), "with space.vlm");

  QWidget other;
  PutAnotherWindowInFront(other);
  // With no file the second copy can only ask the first to come forward.
  EXPECT_EQ(RunPlayer({}), 0);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&frame())) << "brought forward";
  EXPECT_EQ(OpenFile(), "with space.vlm") << "and nothing else";

  // While a dialog is open over the window, a file is not taken; the second copy ends well.
  int exit_under_dialog = -1;
  {
    // The second copy runs from inside the watcher, while the About box is still open. trigger()
    // returns after the watcher has closed the box, so the exit code is set by then.
    ModalWatcher about([&](QWidget&) { exit_under_dialog = RunPlayer({"second.vlm"}); });
    frame().action(kCommandAbout)->trigger();
  }
  EXPECT_EQ(exit_under_dialog, 0);
  EXPECT_EQ(OpenFile(), "with space.vlm");

  // A file the first copy cannot open: its message there, and the second copy ends well.
  ModalWatcher watcher;
  // The box opens in this process during the wait, and the watcher closes it so that the second
  // copy can get its answer.
  EXPECT_EQ(RunPlayer({Folder() + "/gone.vlm"}), 0);
  EXPECT_EQ(watcher.messages(), QStringList{"Can't open file."});
}

TEST_F(PlayerShellTest, TheFirstCopyRefusesAFileWhilePlayingAndOpensItWhilePaused) {
  // 100 frames at 100 ms are about ten seconds of playing, in which the second copy must start, be
  // refused and end.
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("long.vlm", 100)));
  WriteClip("next.vlm");
  doc().settings().set_rate = kRateNormal;  // 100 ms a frame: time for a slow second copy
  QProcess second;
  int frames = 0;
  int exit_code = -1;
  std::string open_when_it_ended;
  PlaybackState state_when_it_ended = PlaybackState::kNone;
  const auto connection = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    if (++frames == 2) second.start(VELMORA_PLAYER, {Folder() + "/next.vlm"});
    // Waits past the second frame until the process has ended. Once exit_code is set, later frames
    // are ignored, so the values are taken once, while the clip is still playing.
    if (frames <= 2 || second.state() != QProcess::NotRunning || exit_code >= 0) return;
    exit_code = second.exitCode();
    open_when_it_ended = OpenFile();
    state_when_it_ended = doc().state();
    // Stops the clip early, since the rest of it would prove nothing more.
    doc().OnStop();
  });
  // The key press has to last as long as the playing does: the next lines disconnect the lambda
  // and read what it recorded.
  QTest::keyClick(&frame(), Qt::Key_Space);
  QObject::disconnect(connection);
  EXPECT_EQ(exit_code, 0) << "the second copy ended while the first played";
  EXPECT_EQ(state_when_it_ended, PlaybackState::kPlaying);
  EXPECT_EQ(open_when_it_ended, "long.vlm");

  // Paused is not playing.
  frames = 0;
  const auto pause = QObject::connect(&frame(), &CMainFrame::FramePresented, [&] {
    // Pausing at the second frame ends the key press below with the clip still open and
    // unfinished.
    if (++frames == 2) doc().PauseIfPlaying();
  });
  QTest::keyClick(&frame(), Qt::Key_Space);
  QObject::disconnect(pause);
  ASSERT_EQ(doc().state(), PlaybackState::kPaused);
  EXPECT_EQ(RunPlayer({Folder() + "/next.vlm"}), 0);
  EXPECT_EQ(OpenFile(), "next.vlm");
  EXPECT_EQ(doc().state(), PlaybackState::kReady);
}

TEST_F(PlayerShellTest, AFileSentWithoutComingForwardOpensOnlyWhileTheWindowIsInFront) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("front.vlm")));
  const std::string behind = WriteClip("behind.vlm");
  // Only the command line, without the come-forward request that a real second copy sends before
  // it.
  const std::vector<std::uint8_t> message =
      EncodeCommandLine(QString::fromStdString(behind).toStdU16String());
  QWidget other;
  PutAnotherWindowInFront(other);
  RawClient unseen;
  ASSERT_TRUE(unseen.Connect(SocketPath(Folder())));
  unseen.Send(message);
  // The client is told that its file was ignored; the connection is not simply dropped.
  EXPECT_EQ(unseen.Answer(), kHandOverIgnored);
  EXPECT_EQ(OpenFile(), "front.vlm");

  frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  RawClient seen;
  ASSERT_TRUE(seen.Connect(SocketPath(Folder())));
  // The same bytes are accepted now, so the window being in front is the only thing that differs.
  seen.Send(message);
  EXPECT_EQ(seen.Answer(), kHandOverAccepted);
  EXPECT_EQ(OpenFile(), "behind.vlm");
}

TEST_F(PlayerShellTest, MalformedSilentAndEndlessClientsAreDroppedAndThePlayerKeepsWorking) {
  ASSERT_TRUE(the_app->OpenDocumentFile(WriteClip("kept.vlm")));
  const std::string other = WriteClip("other.vlm");
  const QString socket = SocketPath(Folder());
  const auto u32 = [](std::uint32_t value) {
    return std::vector<std::uint8_t>{
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  };
  // Makes the 12-byte header alone, so a test can promise a payload and then send another one or
  // none.
  const auto header = [&](std::uint32_t data_kind, std::uint32_t size) {
    std::vector<std::uint8_t> bytes = u32(kHandOverCopyData);
    for (const std::uint32_t value : {data_kind, size}) {
      const std::vector<std::uint8_t> more = u32(value);
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
  };
  std::vector<std::uint8_t> no_terminator = header(kCopyDataCommandLine, 4);
  // Two units fill the promised 4 bytes, and neither is the zero that must end the text.
  no_terminator.insert(no_terminator.end(), {'/', 0, 'a', 0});
  std::vector<std::uint8_t> wrong_kind =
      EncodeCommandLine(QString::fromStdString(other).toStdU16String());
  // Byte 4 is the low byte of the data kind, after the four bytes of the request number. It turns
  // 0A 04 00 00 into 02 04 00 00, which is 1026 and not 1034.
  wrong_kind[4] = 2;  // dwData 2
  const std::vector<std::uint8_t> malformed[] = {u32(7), wrong_kind, header(1034, 0xFFFFFFF0u),
                                                 header(1034, 5), no_terminator};
  for (const std::vector<std::uint8_t>& bytes : malformed) {
    RawClient client;
    ASSERT_TRUE(client.Connect(socket));
    client.Send(bytes);
    EXPECT_TRUE(client.WaitUntilDropped(1000)) << "dropped at its fault, long before the deadline";
  }
  EXPECT_EQ(OpenFile(), "kept.vlm");

  // A client that says nothing, one that stops half-way, and one that never stops, all at once.
  RawClient silent, halfway, endless;
  ASSERT_TRUE(silent.Connect(socket));
  ASSERT_TRUE(halfway.Connect(socket));
  // Promises 64 bytes and sends none of them, so the message never becomes complete or wrong.
  halfway.Send(header(1034, 64));
  ASSERT_TRUE(endless.Connect(socket));
  std::vector<std::uint8_t> flood = header(1034, kMaxCopyDataBytes);
  // A header, the largest payload allowed and 4 MiB more, so the excess begins only after a full
  // message.
  flood.resize(flood.size() + 4 * 1024 * 1024, 'x');
  endless.Send(flood);
  // Meanwhile a real second copy is served as ever.
  EXPECT_EQ(RunPlayer({QString::fromStdString(other)}), 0);
  EXPECT_EQ(OpenFile(), "other.vlm");
  EXPECT_TRUE(endless.WaitUntilDropped(1000)) << "dropped past a message's size";
  EXPECT_LT(endless.socket().bytesToWrite(), 4 * 1024 * 1024) << "and not read to its end";
  EXPECT_TRUE(silent.WaitUntilDropped(5000)) << "dropped at the deadline";
  // This client connected right after the silent one, so little extra time is needed once that one
  // has been dropped.
  EXPECT_TRUE(halfway.WaitUntilDropped(1000));

  // A crowd of connections is not served beyond a handful at a time.
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (int i = 0; i < 20; ++i) {
    crowd.push_back(std::make_unique<RawClient>());
    // The result is ignored because a refused connection is a fair outcome here; only those still
    // connected after the pause are counted.
    crowd.back()->Connect(socket);
  }
  QTest::qWait(100);
  int still_served = 0;
  for (const auto& client : crowd) {
    if (client->socket().state() == QLocalSocket::ConnectedState) ++still_served;
  }
  EXPECT_LE(still_served, 8);
}

TEST_F(PlayerShellTest, TheSocketAndTheLockAdmitTheSameUserOnly) {
  struct stat socket_info {};
  ASSERT_EQ(::stat(QFile::encodeName(SocketPath(Folder())).constData(), &socket_info), 0);
  EXPECT_TRUE(S_ISSOCK(socket_info.st_mode));
  // All nine permission bits are compared: the owner has full access, group and others have none.
  EXPECT_EQ(socket_info.st_mode & 0777, 0700u);
  struct stat lock_info {};
  ASSERT_EQ(::stat(QFile::encodeName(Folder() + "/Velmora").constData(), &lock_info), 0);
  // The mask 077 looks at group and others only, so the owner's bits may be anything.
  EXPECT_EQ(lock_info.st_mode & 077, 0u);
  struct stat folder_info {};
  ASSERT_EQ(::stat(QFile::encodeName(Folder()).constData(), &folder_info), 0);
  EXPECT_EQ(folder_info.st_mode & 077, 0u);
}

TEST_F(PlayerShellTest, ALockLeftByACopyThatCrashedDoesNotStopTheNextStart) {
  // A runtime folder of its own keeps these processes from finding the copy that runs in this test
  // program.
  QTemporaryDir runtime;
  const QString socket = SocketPath(runtime.path());
  const auto answers = [&] {
    // A starting player needs time before it listens, so a failed connection is tried again, up to
    // 100 times with 50 ms between. The first connection made decides the result.
    for (int attempt = 0; attempt < 100; ++attempt) {
      RawClient client;
      if (client.Connect(socket)) {
        client.Send(EncodeComeForward());
        return client.Answer() == kHandOverAccepted;
      }
      QTest::qWait(50);
    }
    return false;
  };
  // The copied environment still carries the settings file and the platform and audio choices made
  // in main; only the runtime folder is replaced.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", runtime.path());
  QProcess crashed;
  crashed.setProcessEnvironment(environment);
  crashed.start(VELMORA_PLAYER, {});
  ASSERT_TRUE(answers());
  crashed.kill();  // SIGKILL: nothing cleaned up
  ASSERT_TRUE(crashed.waitForFinished());
  // Both leftovers must really be there, or the next start would prove nothing about getting past
  // them.
  ASSERT_TRUE(QFile::exists(runtime.path() + "/Velmora"));
  ASSERT_TRUE(QFile::exists(socket));

  QProcess next;
  next.setProcessEnvironment(environment);
  next.start(VELMORA_PLAYER, {});
  EXPECT_TRUE(answers()) << "the next start is the first copy";
  // A copy that had taken itself for a second one would have handed over and ended.
  EXPECT_EQ(next.state(), QProcess::Running);
  EXPECT_EQ(RunPlayer({}, runtime.path()), 0) << "and a later one hands over to it";
  next.terminate();
  next.waitForFinished();
}

}  // namespace
}  // namespace velmora::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Declared before the player so that it is destroyed after it: the settings, the lock and the
  // socket all live in this folder.
  QTemporaryDir dir;  // made for this user only
  velmora::testing::the_dir = &dir;
  // The environment has to be complete before the player object is made, because Qt chooses its
  // platform at that point. Child players inherit the same values.
  qputenv("VELMORA_SETTINGS_FILE", dir.filePath("settings.conf").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
  qputenv("SDL_AUDIODRIVER", "dummy");
  // A platform that is already set is kept, so the tests can also be run on a visible screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Started as a person would start it, naming a file that is not there.
  QByteArray missing = dir.filePath("missing.vlm").toLocal8Bit();
  // QApplication keeps references to the argument count and array, so both stay in main for as
  // long as the player lives.
  int qt_argc = 2;
  char name[] = "velmora";
  char* qt_argv[] = {name, missing.data(), nullptr};
  velmora::CQuentaApp app(qt_argc, qt_argv);
  // Closing the last visible window would otherwise ask the whole test program to quit.
  app.setQuitOnLastWindowClosed(false);
  QStringList messages;
  {
    // The missing file brings up a message box during start-up, and InitInstance would not return
    // without someone to close it. The scope ends the watcher before the tests, which bring their
    // own.
    velmora::testing::ModalWatcher watcher;
    int status = 0;
    if (!app.InitInstance(status)) return 1;
    messages = watcher.messages();
  }
  velmora::testing::start_up_messages = &messages;
  velmora::testing::the_app = &app;
  return RUN_ALL_TESTS();
}

#include "player_shell_test.moc"
