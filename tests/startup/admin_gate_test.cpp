/*
 * Checks how AdminGate settles admin mode from a marker file in the data folder, the kind of
 * server and a password prompt. A table test gives each case a context of its own and compares the
 * step, the access level and what that level means for menu, label and window. A prompt comes up
 * only if the marker's first line is exactly the build's word. The server kind then decides which
 * password is expected and what a cancel does: with a profiled server the main window closes, with
 * the built-in one the start goes on with profile creation only.
 */
#include "startup/admin_gate.h"

#include "core/encoding.h"
#include "pallax/build_settings.h"
#include "startup_test_support.h"

namespace pallax::test {
namespace {

// One row of the table: marker, profiled and typed are the input, the last three fields the
// expected outcome. In typed, nullopt means the user cancels, so {"wrong", nullopt} is one bad try
// followed by a cancel.
struct GateCase {
  const char* name;
  std::optional<std::string> marker;  // file content; nullopt: no file
  bool profiled;
  std::vector<std::optional<std::string>> typed;  // what the user types at the prompt
  StepResult step;
  AdminAccess access;
  bool asked;
};

class AdminGateTest : public StartupTest {};

TEST_F(AdminGateTest, MarkerServerAndPasswordDecideAdminMode) {
  const std::string word = build::kAdminMarkerWord;
  const std::string builtin_password = build::kAdminPassword;
  const std::string marker = Lines({word, "anything else"});
  const std::vector<GateCase> cases = {
      {"no marker file", std::nullopt, false, {}, StepResult::GoOn, AdminAccess::None, false},
      {"no marker file, profiled server", std::nullopt, true, {}, StepResult::GoOn, AdminAccess::None, false},
      {"marker with another first line",
       Lines({"NotTheWord", word}),
       false,
       {},
       StepResult::GoOn,
       AdminAccess::None,
       false},
      {"marker word in other letter case",
       Lines({ToLowerAscii(word)}),
       true,
       {},
       StepResult::GoOn,
       AdminAccess::None,
       false},
      {"marker word with a trailing blank", Lines({word + " "}), false, {}, StepResult::GoOn, AdminAccess::None, false},
      {"profiled server, right password",
       marker,
       true,
       {"wrong", "adm-pass-1"},
       StepResult::GoOn,
       AdminAccess::ProfiledServerAdmin,
       true},
      {"profiled server, cancelled",
       marker,
       true,
       {"wrong", std::nullopt},
       StepResult::MainWindowClosed,
       AdminAccess::None,
       true},
      {"built-in server, right password",
       marker,
       false,
       {builtin_password},
       StepResult::GoOn,
       AdminAccess::BuiltinServerAdmin,
       true},
      {"built-in server, cancelled",
       marker,
       false,
       {std::nullopt},
       StepResult::GoOn,
       AdminAccess::ProfileCreationOnly,
       true},
      {"marker without a line break",
       word,
       false,
       {builtin_password},
       StepResult::GoOn,
       AdminAccess::BuiltinServerAdmin,
       true},
      {"empty marker file", std::string(), false, {}, StepResult::Ended, AdminAccess::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppContext local;
    RecordingPrompter local_prompter;
    RecordingUi local_ui;
    local.prompter = &local_prompter;
    local.ui = &local_ui;
    local.state.DataDir = tmp.path() / "data";
    local.state.ServerProfileLoaded = c.profiled;
    local.state.ProfileAdminPassword = "adm-pass-1";
    local.state.AdminMode = true;  // the gate decides it afresh
    std::error_code ec;
    // The cases share one data folder, so a marker left by the row before has to go first, or the
    // "no marker file" rows would depend on their place in the table.
    fs::remove(local.state.DataDir / "admin_PX2.txt", ec);
    if (c.marker) WriteFileBytes(local.state.DataDir / "admin_PX2.txt", *c.marker);

    ScriptedPasswordPrompt prompt(c.typed);
    const AdminGateResult r = AdminGate(local, prompt);
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.access, c.access);
    EXPECT_EQ(local.state.AdminMode, r.AdminMode());
    // The "Admin Setting" entry shows whenever the marker was accepted, even
    // after a cancelled built-in prompt; the admin label only in admin mode.
    EXPECT_EQ(r.AdminMenuVisible(), c.access != AdminAccess::None);
    EXPECT_EQ(r.AdminLabelVisible(), r.AdminMode());
    // ProfileCreationOnly is the level that separates the three questions: the menu entry is
    // visible, but neither the admin label nor the full window is.
    EXPECT_EQ(r.FullAdminWindow(), c.access != AdminAccess::ProfileCreationOnly && c.access != AdminAccess::None);
    // One request covers repeated tries: the row that types "wrong" and then the right password
    // still counts a single question.
    EXPECT_EQ(prompt.asked.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(local_ui.Count("main:close"), c.step == StepResult::MainWindowClosed ? 1 : 0);
    // Only the empty marker file ends the start with an error box. It has no first line to
    // compare, which is treated differently from a first line that doesn't match.
    EXPECT_EQ(local_prompter.errors().size(), c.step == StepResult::Ended ? 1u : 0u);
    if (!prompt.asked.empty()) {
      const PasswordRequest& q = prompt.asked[0];
      if (c.profiled) {
        EXPECT_EQ(q.title, "Admin MODE !!!");
        EXPECT_EQ(q.label, "ADMIN Password required !");
        EXPECT_EQ(q.expected, "adm-pass-1");
        EXPECT_TRUE(q.minimiseMainWindow);
        EXPECT_FALSE(q.entryHidden);
      } else {
        EXPECT_EQ(q.title, "This Pallax Server is Password protected");
        EXPECT_EQ(q.label, "MAIN SERVER PASSWORD");
        EXPECT_EQ(q.expected, builtin_password);
        EXPECT_TRUE(q.entryHidden);
        EXPECT_FALSE(q.minimiseMainWindow);
      }
      // back() is fine here because the rows that reach a prompt have at least one typed entry. A
      // cancel is the last entry of its row, so it alone decides the flag.
      EXPECT_EQ(local.state.PasswordCancelled, c.typed.back() == std::nullopt);
    }
  }
}

TEST_F(AdminGateTest, MarkerFolderCountsAsNoMarker) {
  // The path exists but is a folder, so a plain test for existence would take it for a marker. The
  // gate has to go on without a prompt and without an error.
  fs::create_directories(ctx.state.DataDir / "admin_PX2.txt");
  ScriptedPasswordPrompt prompt;
  const AdminGateResult r = AdminGate(ctx, prompt);
  EXPECT_EQ(r.step, StepResult::GoOn);
  EXPECT_EQ(r.access, AdminAccess::None);
  EXPECT_TRUE(prompt.asked.empty());
}

}  // namespace
}  // namespace pallax::test
