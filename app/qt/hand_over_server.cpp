#include "app/qt/hand_over_server.h"

#include <QLocalSocket>
#include <QTimer>
#include <array>

#include "app/core/hand_over_message.h"

namespace velmora {

// One second copy's connection: its reader, its deadline, and the answers.
class HandOverServer::Session final : public QObject {
 public:
  Session(HandOverServer& server, QLocalSocket* socket)
      : QObject(&server), server_(server), socket_(socket) {
    ++server_.connections_;
    socket_->setParent(this);
    // Qt's own buffer stays as small as ours.
    socket_->setReadBufferSize(kPiece);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &Session::Finish);
    connect(socket_, &QLocalSocket::readyRead, this, &Session::OnReadyRead);
    connect(socket_, &QLocalSocket::disconnected, this, &Session::Finish);
    connect(socket_, &QLocalSocket::errorOccurred, this, &Session::Finish);
    deadline_.start(kDeadlineMilliseconds);
  }
  ~Session() override { --server_.connections_; }

 private:
  static constexpr qint64 kPiece = 4096;

  void OnReadyRead() {
    std::array<char, kPiece> piece;
    while (!finished_ && socket_->bytesAvailable() > 0) {
      const qint64 got = socket_->read(piece.data(), kPiece);
      if (got <= 0) break;
      std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                         static_cast<std::size_t>(got));
      while (!finished_ && !rest.empty()) {
        const HandOverReader::Step step = reader_.Feed(rest);
        rest = rest.subspan(step.used);
        switch (step.event) {
          case HandOverReader::Event::kNeedMore:
            break;
          case HandOverReader::Event::kComeForward:
            came_forward_ = true;
            server_.target_.ComeForward();
            Answer(kHandOverAccepted);
            break;
          case HandOverReader::Event::kCommandLine:
            HandCommandLine();
            return;  // this session may be gone
          case HandOverReader::Event::kMalformed:
            Finish();
            return;
        }
      }
    }
  }

  // The second copy learns the answer before the file opens, so that a message the open
  // shows does not keep it waiting. The open may run a dialog, inside which this session can
  // be deleted: nothing of it is touched afterwards.
  void HandCommandLine() {
    HandOverTarget& target = server_.target_;
    const bool accepted = target.AcceptsCommandLine(came_forward_);
    Answer(accepted ? kHandOverAccepted : kHandOverIgnored);
    const QString line = QString::fromStdU16String(reader_.command_line());
    Finish();
    if (accepted) target.OpenCommandLine(line);
  }

  void Answer(std::uint8_t answer) {
    const char byte = static_cast<char>(answer);
    socket_->write(&byte, 1);
    socket_->flush();
  }

  // Closes the connection once; later signals of the socket find nothing to do.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    deadline_.stop();
    socket_->disconnect(this);
    socket_->disconnectFromServer();
    deleteLater();
  }

  HandOverServer& server_;
  QLocalSocket* socket_;
  QTimer deadline_;
  HandOverReader reader_;
  bool came_forward_ = false;
  bool finished_ = false;
};

HandOverServer::HandOverServer(HandOverTarget& target, QObject* parent)
    : QObject(parent), target_(target) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.setMaxPendingConnections(kMaxConnections);
  connect(&server_, &QLocalServer::newConnection, this, &HandOverServer::OnNewConnection);
}

HandOverServer::~HandOverServer() {
  server_.close();
  // The sessions count themselves off here, while the count still exists.
  qDeleteAll(children());
}

bool HandOverServer::Listen(const QString& path) {
  QLocalServer::removeServer(path);
  return server_.listen(path);
}

void HandOverServer::OnNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (connections_ >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    new Session(*this, socket);
  }
}

}  // namespace velmora
