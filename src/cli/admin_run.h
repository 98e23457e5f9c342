// One run of a `pallax-cli admin` sub-command: the session, the passwords
// and the admin gate as the start-up runs it. Main thread only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/secret_input.h"
#include "cli/session.h"
#include "session/connections.h"
#include "startup/admin_gate.h"

namespace pallax::cli {

// The admin gate as the start-up runs it, then what the sub-command needs.
class AdminRun {
 public:
  AdminRun(const GlobalOptions& options, bool passwordStdin) : s(options), secrets(passwordStdin) {}

  Session s;
  SecretInput secrets;

  // True when the gate let the admin in (profileOnly: the profile page is
  // enough, which the built-in server's cancelled prompt still allows). A
  // sub-command that only reads (use kReads) runs beside the windows and
  // leaves the data folder's files alone.
  bool Open(bool profileOnly, Session::DataDirUse use = Session::DataDirUse::kChanges) {
    if (!s.PrepareLocal(use) || !s.ApplyProfile(secrets)) return false;
    const std::filesystem::path marker = s.ctx.state.DataDir / kAdminMarkerFileName;
    const AdminGateResult gate = AdminGate(s.ctx, secrets);
    if (gate.step != StepResult::GoOn) return false;
    if (gate.access == AdminAccess::None) {
      Error("admin commands need the admin marker file " + marker.string());
      return false;
    }
    if (gate.AdminMode() || (profileOnly && gate.access == AdminAccess::ProfileCreationOnly)) return true;
    Error("the admin password was not given: without it only \"admin profile\" works");
    return false;
  }

  bool Connect() { return ConnectServer(s.ctx); }

  void Error(const std::string& text) {
    s.fe.Flush();
    std::fprintf(stderr, "error: %s\n", ConsoleText(text).c_str());
  }
  int Done(bool ok) { return Finish(s, ok ? kExitOk : kExitFailed); }
};

}  // namespace pallax::cli
