// Everything an operation needs: the shared state, the log, the four server
// connections and the front end's interfaces. One context lives for the whole
// run; the windows, the console front end and the tests each build one, and
// the constructor wires the main connection the same way for all of them
// (reconnect on disconnect, transfer progress to ProgressBar1). A context is
// neither copied nor moved: the handlers refer to it.
#pragma once

#include <atomic>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "core/shared_state.h"
#include "core/ui_host.h"
#include "platform/file_lock.h"
#include "remote/ftp_connection.h"

namespace pallax {

// The built-in server of this build (build settings).
FtpParams BuiltinServerParams();

// The data folder's lock while this run holds it (LockDataDir). A run that
// lets it go with none of this process's temporary paths left on disk writes
// kDataDirEndedClean into its file, so the next run need not look through the
// folders for what a killed run left; while a run holds it the file says
// nothing, and so it stays when the run is killed.
inline constexpr std::string_view kDataDirEndedClean = "ended clean\n";

class DataDirLock {
 public:
  DataDirLock() = default;
  // mayEndClean: the folder held nothing of a killed run when this run took it.
  DataDirLock(platform::FileLock lock, bool mayEndClean) : lock_(std::move(lock)), mayEndClean_(mayEndClean) {}
  DataDirLock(DataDirLock&& other) noexcept = default;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock() { Release(); }

  bool held() const { return lock_.held(); }

 private:
  void Release();

  platform::FileLock lock_;
  bool mayEndClean_ = false;
};

struct AppContext {
  AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  SharedState state;
  Log log;

  FtpConnection mainConn{"main"};          // IdFTP1: user-interface thread and its workers
  FtpConnection pictureConn{"picture"};    // IdFTP2: picture pre-download
  FtpConnection databaseConn{"database"};  // IdFTP3: database update
  FtpConnection donationConn{"donation"};  // always the built-in server

  // Held while this run works with DataDir (LockDataDir in startup).
  DataDirLock dataDirLock;

  Prompter* prompter = nullptr;
  UiHost* ui = nullptr;

  // Convenience wrappers that tolerate a missing front end.
  void Inform(const std::string& text) { if (prompter) prompter->Inform(text); }
  void ShowError(const std::string& text) { if (prompter) prompter->ShowError(text); }
  bool Confirm(const std::string& text) { return prompter ? prompter->Confirm(text) : false; }
  bool ConfirmDefaultNo(const std::string& text) { return prompter ? prompter->ConfirmDefaultNo(text) : false; }
  UiHost& Ui() { return ui ? *ui : nullUi_; }

  void SetExtendedLog(bool on) { state.ExtendedLog = on; log.SetExtended(on); }

  // The program is closing: every transfer of the four connections ends at
  // once and later ones fail (kFtpAborted); workers that see Stopping() end
  // early and leave the shared lists as they were. Any thread.
  void RequestStop();
  bool Stopping() const { return stopping_.load(); }

 private:
  UiHost nullUi_;
  std::atomic<bool> stopping_{false};
};

}  // namespace pallax
