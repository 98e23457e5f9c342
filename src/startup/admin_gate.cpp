/*
 * Decides AdminMode from the marker file's first line and then one password prompt, chosen by
 * ServerProfileLoaded. The profile must therefore be applied before AdminGate runs; it also
 * supplies ProfileAdminPassword. AdminMode is cleared first, so a missing marker, a load error or
 * a cancelled prompt leaves it false.
 */
#include "startup/admin_gate.h"

#include <system_error>

#include "core/file_checks.h"
#include "core/line_list.h"
#include "pallax/build_settings.h"

namespace pallax {

namespace {

// The prompt loop: PasswordCancelled tells how it ended.
bool AskPassword(AppContext& ctx, PasswordPrompt& prompt, const PasswordRequest& request) {
  // Written on both outcomes, so a cancel from an earlier prompt does not linger.
  ctx.state.PasswordCancelled = prompt.Ask(request) == PasswordOutcome::Cancelled;
  return !ctx.state.PasswordCancelled;
}

}  // namespace

AdminGateResult AdminGate(AppContext& ctx, PasswordPrompt& prompt) {
  auto& st = ctx.state;
  AdminGateResult result;
  st.AdminMode = false;

  const std::filesystem::path marker = st.DataDir / kAdminMarkerFileName;
  if (!ExistsAndNotFolder(marker)) return result;
  LineList lines;
  if (auto loaded = lines.Load(marker); !loaded.ok()) {
    ctx.ShowError(loaded.error().message);
    result.step = StepResult::Ended;
    return result;
  }
  // An empty file loads without error, and lines[0] below needs a first line.
  if (lines.empty()) {
    ctx.ShowError("List index out of bounds (0)");
    result.step = StepResult::Ended;
    return result;
  }
  if (lines[0] != build::kAdminMarkerWord) return result;

  if (st.ServerProfileLoaded) {
    PasswordRequest request;
    request.title = kAdminPromptTitle;
    request.label = kAdminPromptLabel;
    request.expected = st.ProfileAdminPassword;
    request.minimiseMainWindow = true;
    if (!AskPassword(ctx, prompt, request)) {
      // access stays None here; cancelling the built-in prompt below gives ProfileCreationOnly
      // instead and leaves step at GoOn.
      ctx.Ui().CloseMainWindow();
      result.step = StepResult::MainWindowClosed;
      return result;
    }
    st.AdminMode = true;
    result.access = AdminAccess::ProfiledServerAdmin;
    return result;
  }

  PasswordRequest request;
  request.label = kMainServerPromptLabel;
  request.expected = build::kAdminPassword;
  request.entryHidden = true;
  st.AdminMode = AskPassword(ctx, prompt, request);
  result.access = st.AdminMode ? AdminAccess::BuiltinServerAdmin : AdminAccess::ProfileCreationOnly;
  return result;
}

}  // namespace pallax
