// The admin gate (start-up step 5): decides AdminMode.
//
// Admin mode needs the marker file admin_PX2.txt in DataDir whose first line
// is the build's marker word, and then a password: the profiled server's admin
// password (from default.zcf) or, on the built-in server, the build's admin
// password behind a prompt whose entry field is hidden until the label is
// clicked three times. Cancelling the built-in prompt still leaves a reduced
// admin window that can only create server profiles.
#pragma once

#include <array>

#include "session/app_context.h"
#include "startup/password_prompt.h"
#include "startup/step_result.h"

namespace pallax {

inline constexpr const char* kAdminMarkerFileName = "admin_PX2.txt";

// The admin window page that stays when the built-in admin prompt was cancelled,
// and the pages hidden then.
inline constexpr const char* kProfileCreationPage = "Create Pallax Server File";
inline constexpr std::array<const char*, 8> kPasswordOnlyAdminPages{
    "SERVER Settings", "Mods Management", "Categorie Management", "Chat / Donation / Server Log", "XVM Options",
    "Server Message",  "Language",        "Picture ZIP"};

enum class AdminAccess {
  None,                 // no marker (or another first line): no admin entry points
  ProfiledServerAdmin,  // marker and the profiled server's admin password
  BuiltinServerAdmin,   // marker and the built-in server's admin password
  ProfileCreationOnly,  // marker, built-in prompt cancelled: not admin mode
};

struct AdminGateResult {
  StepResult step = StepResult::GoOn;
  AdminAccess access = AdminAccess::None;

  // What the windows show after the gate.
  bool AdminMode() const {
    return access == AdminAccess::ProfiledServerAdmin || access == AdminAccess::BuiltinServerAdmin;
  }
  // Label6 of the main window (selected mod id, opens the mod editor).
  bool AdminLabelVisible() const { return AdminMode(); }
  // Main menu entry "Admin Setting" (AdminSetting1), which opens TForm4.
  bool AdminMenuVisible() const { return access != AdminAccess::None; }
  // The settings dialog's page "Development" (extended log switch).
  bool DevelopmentPageVisible() const { return AdminMode(); }
  // All admin window pages; false: only kProfileCreationPage.
  bool FullAdminWindow() const { return AdminMode(); }
};

// Runs the gate: sets AdminMode (and PasswordCancelled through the prompt).
// A cancelled prompt of a profiled server closes the main window
// (StepResult::MainWindowClosed); a marker file without any line, or one that
// cannot be read, ends the start-up with an error box (StepResult::Ended).
AdminGateResult AdminGate(AppContext& ctx, PasswordPrompt& prompt);

}  // namespace pallax
