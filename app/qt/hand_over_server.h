#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace velmora {

// What the first copy does with a second copy's requests.
class HandOverTarget {
 public:
  virtual ~HandOverTarget() = default;
  // Brings the window forward.
  virtual void ComeForward() = 0;
  // Whether a command line would be opened now; `came_forward` when the same second copy has
  // just asked the window forward, which counts as the window being in front.
  virtual bool AcceptsCommandLine(bool came_forward) = 0;
  // Opens it (the path is opened read-only like any other; nothing in it is run).
  virtual void OpenCommandLine(const QString& command_line) = 0;
};

// The first copy's end of the local socket, reachable by the same user only. Each connection
// is read in bounded pieces against a deadline and dropped at the first fault, so a client
// that sends nothing, too much or something malformed neither blocks nor grows the player.
class HandOverServer final : public QObject {
  Q_OBJECT

 public:
  // Connections served at once; more are closed at once.
  static constexpr int kMaxConnections = 8;
  // A connection's whole life: a second copy needs a small part of it.
  static constexpr int kDeadlineMilliseconds = 3000;

  explicit HandOverServer(HandOverTarget& target, QObject* parent = nullptr);
  ~HandOverServer() override;

  // Listens at `path`, replacing a socket file left by a copy that crashed (the caller holds
  // the lock, so nobody else listens there). False when the socket cannot be made.
  bool Listen(const QString& path);
  int connections() const { return connections_; }

 private:
  class Session;
  void OnNewConnection();

  HandOverTarget& target_;
  QLocalServer server_;
  int connections_ = 0;
};

}  // namespace velmora
