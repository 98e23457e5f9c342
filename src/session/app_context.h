// Everything an operation needs: the shared state, the log, the four server
// connections and the front end's interfaces. One context lives for the whole
// run; the windows, the console front end and the tests each build one, and
// the constructor wires the main connection the same way for all of them
// (reconnect on disconnect, transfer progress to ProgressBar1). A context is
// neither copied nor moved: the handlers refer to it.
#pragma once

#include "core/log.h"
#include "core/shared_state.h"
#include "core/ui_host.h"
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

  Prompter* prompter = nullptr;
  UiHost* ui = nullptr;

  // Convenience wrappers that tolerate a missing front end.
  void Inform(const std::string& text) { if (prompter) prompter->Inform(text); }
  void ShowError(const std::string& text) { if (prompter) prompter->ShowError(text); }
  bool Confirm(const std::string& text) { return prompter ? prompter->Confirm(text) : false; }
  UiHost& Ui() { return ui ? *ui : nullUi_; }

  void SetExtendedLog(bool on) { state.ExtendedLog = on; log.SetExtended(on); }

 private:
  UiHost nullUi_;
};

}  // namespace pallax
