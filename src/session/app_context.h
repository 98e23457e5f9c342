// Everything an operation needs: the shared state, the log, the four server
// connections and the front end's interfaces. One context lives for the whole
// run; the windows, the console front end and the tests each build one, and
// the constructor wires the main connection the same way for all of them
// (reconnect on disconnect, transfer progress to ProgressBar1). A context is
// neither copied nor moved: the handlers refer to it.
#pragma once

#include <atomic>

#include "core/log.h"
#include "core/shared_state.h"
#include "core/ui_host.h"
#include "platform/file_lock.h"
#include "remote/ftp_connection.h"

namespace pallax {

// The built-in server of this build (build settings).
FtpParams BuiltinServerParams();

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
  platform::FileLock dataDirLock;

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
