#include "app/qt/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>

#include "app/core/hand_over_message.h"
#include "app/core/quenta_doc.h"
#include "app/qt/main_frame.h"
#include "app/qt/quenta_app.h"

namespace velmora {
namespace {

constexpr char kLockName[] = "Velmora";
constexpr char kSocketName[] = "WCE_VelmoraMPlayerClass";
// The first copy takes the lock before it listens: a second copy started at the same moment
// tries this long to reach it.
constexpr int kConnectMilliseconds = 2000;
constexpr int kAnswerMilliseconds = 5000;
// As the handheld did after bringing the first copy forward: time for its paused playback
// to wind up, so that the file is not refused for a loop that is about to end.
constexpr unsigned long kForwardSettleMilliseconds = 100;

bool Send(QLocalSocket& socket, const std::vector<std::uint8_t>& bytes) {
  const auto size = static_cast<qint64>(bytes.size());
  if (socket.write(reinterpret_cast<const char*>(bytes.data()), size) != size) return false;
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kAnswerMilliseconds)) return false;
  }
  return true;
}

bool AwaitAnswer(QLocalSocket& socket) {
  if (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(kAnswerMilliseconds)) return false;
  char answer = 0;
  return socket.read(&answer, 1) == 1;
}

bool ConnectToFirstCopy(QLocalSocket& socket, const QString& path) {
  const QDeadlineTimer deadline(kConnectMilliseconds);
  for (;;) {
    socket.connectToServer(path);
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

}  // namespace

QString PrivateRuntimeDirectory() {
  const QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (directory.isEmpty()) return {};
  struct stat info {};
  if (::stat(QFile::encodeName(directory).constData(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  return directory;
}

SingleInstance::SingleInstance(CQuentaApp& app) : app_(app) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::ClaimFirstCopy() {
  const QString directory = PrivateRuntimeDirectory();
  if (directory.isEmpty()) {
    std::fputs("velmora: no private runtime directory; not checking for another copy\n", stderr);
    return Claim::kUnguarded;
  }
  lock_path_ = directory + '/' + kLockName;
  socket_path_ = directory + '/' + kSocketName;
  lock_ = std::make_unique<QLockFile>(lock_path_);
  // Only a lock whose process has gone is stale; a player may run for days.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) {
    QFile::setPermissions(lock_path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return Claim::kFirstCopy;
  }
  if (lock_->error() == QLockFile::LockFailedError) return Claim::kAnotherCopyRuns;
  std::fputs("velmora: cannot take the lock; not checking for another copy\n", stderr);
  lock_.reset();
  return Claim::kUnguarded;
}

bool SingleInstance::Listen() {
  if (!lock_ || !lock_->isLocked()) return false;  // unguarded: other copies cannot find it
  server_ = std::make_unique<HandOverServer>(*this);
  if (server_->Listen(socket_path_)) return true;
  std::fputs("velmora: cannot listen for other copies\n", stderr);
  server_.reset();
  return false;
}

bool SingleInstance::HandOver(const QString& file) {
  QLocalSocket socket;
  if (!ConnectToFirstCopy(socket, socket_path_) || !Send(socket, EncodeComeForward()) ||
      !AwaitAnswer(socket)) {
    std::fputs("velmora: another copy is running but does not answer\n", stderr);
    return false;
  }
  if (file.isEmpty()) return true;
  const std::vector<std::uint8_t> message =
      EncodeCommandLine(QFileInfo(file).absoluteFilePath().toStdU16String());
  if (message.empty()) {
    std::fputs("velmora: the file name is too long to hand over\n", stderr);
    return false;
  }
  QThread::msleep(kForwardSettleMilliseconds);
  if (!Send(socket, message) || !AwaitAnswer(socket)) {
    std::fputs("velmora: the other copy did not take the file\n", stderr);
    return false;
  }
  return true;
}

void SingleInstance::ComeForward() {
  CMainFrame& frame = app_.frame();
  frame.setWindowState((frame.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  frame.show();
  frame.raise();
  frame.activateWindow();
  // A dialog open over the window comes forward with it.
  if (QWidget* dialog = QApplication::activeModalWidget()) {
    dialog->raise();
    dialog->activateWindow();
  }
}

bool SingleInstance::AcceptsCommandLine(bool came_forward) {
  const CQuentaDoc& doc = app_.document();
  if (doc.in_playback_loop() || doc.state() == PlaybackState::kPlaying) return false;
  // With a dialog in front (a message, File Open, Options, Properties) the window is not; and
  // the dialog may be showing the file that is open.
  if (QApplication::activeModalWidget() != nullptr) return false;
  return came_forward || app_.frame().isActiveWindow();
}

void SingleInstance::OpenCommandLine(const QString& command_line) {
  app_.OpenDocumentFile(command_line.toStdString());
}

}  // namespace velmora
