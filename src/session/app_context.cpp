/*
 * Sets up a run's context with the main and donation connections on the built-in server, gives the
 * data folder's lock back, and aborts all four connections when the program closes.
 */
#include "session/app_context.h"

#include "core/temp_file.h"
#include "pallax/build_settings.h"
#include "session/connections.h"

namespace pallax {

FtpParams BuiltinServerParams() {
  FtpParams p;
  p.host = build::kServerHost;
  p.port = build::kServerPort;
  p.user = build::kServerUser;
  p.password = build::kServerPassword;
  p.directory = build::kServerDir;
  return p;
}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  if (this != &other) {
    Release();
    lock_ = std::move(other.lock_);
    mayEndClean_ = other.mayEndClean_;
  }
  return *this;
}

void DataDirLock::Release() {
  // The text is written while the lock is still held; the next line lets the lock go.
  if (lock_.held() && mayEndClean_ && !TemporaryPathsLeft()) (void)lock_.SetContents(kDataDirEndedClean);
  lock_ = platform::FileLock();
}

AppContext::AppContext() {
  state.ServerDir = build::kServerDir;
  mainConn.SetParams(BuiltinServerParams());
  donationConn.SetParams(BuiltinServerParams());
  WireMainConnection(*this);
}

void AppContext::RequestStop() {
  // Set before the aborts, so a worker whose transfer is cut off already sees Stopping().
  stopping_ = true;
  for (FtpConnection* conn : {&mainConn, &pictureConn, &databaseConn, &donationConn}) conn->Abort();
}

}  // namespace pallax
