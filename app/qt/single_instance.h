#pragma once

#include <QString>
#include <memory>

#include "app/qt/hand_over_server.h"

class QLockFile;

namespace velmora {

class CQuentaApp;

// One copy of the player per user. The first copy holds the lock "Velmora" in the user's
// runtime directory and listens on the socket "WCE_VelmoraMPlayerClass" beside it; a second
// copy asks it forward, hands it its file and ends. A lock left by a copy that crashed is
// taken over.
class SingleInstance final : public HandOverTarget {
 public:
  enum class Claim {
    kFirstCopy,        // this copy holds the lock
    kAnotherCopyRuns,  // hand over and end
    kUnguarded,        // no safe runtime directory or lock: run, alone or not
  };

  explicit SingleInstance(CQuentaApp& app);
  ~SingleInstance() override;

  Claim ClaimFirstCopy();
  // The first copy, once its window exists: serves second copies. False when it cannot.
  bool Listen();
  // The second copy: asks the first forward and, when `file` is not empty, hands it over
  // (made absolute, since the first copy works in another directory). False when no first
  // copy answered.
  bool HandOver(const QString& file);

  const QString& socket_path() const { return socket_path_; }
  const QString& lock_path() const { return lock_path_; }

  // HandOverTarget
  void ComeForward() override;
  bool AcceptsCommandLine(bool came_forward) override;
  void OpenCommandLine(const QString& command_line) override;

 private:
  CQuentaApp& app_;
  QString socket_path_;
  QString lock_path_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<HandOverServer> server_;
};

// The user's runtime directory when it is safe for the lock and the socket: a directory of
// this user that nobody else may enter. Empty otherwise.
QString PrivateRuntimeDirectory();

}  // namespace velmora
