/*
 * Runs ResetThisMod against real files in a temporary folder and checks what it removes, what it
 * keeps and what the user is told. ResetEnv and Populate lay out mod 8 in the data mirror and in
 * the game, next to neighbours that have to survive. ListHost and the recording prompter note the
 * calls made to them, and each test compares the disk with those notes. One test uses the install
 * environment instead, because it follows the reset with an install run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/install_run.h"
#include "install/mod_reset.h"
#include "install_test_env.h"

namespace pallax {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// The events keep their call order, so a test can tell a reset that stopped halfway from one that
// reached the list update.
class ListHost : public ResetThisModHost {
 public:
  bool selected = true;
  std::vector<std::string> events;
  bool ModEntrySelected() override { return selected; }
  void ClearPictures() override { events.push_back("clear-pictures"); }
  void UncheckSelectedAndShowDetails() override { events.push_back("uncheck-and-show"); }
};

// ctx keeps a pointer to this object's own prompter, so pass a ResetEnv by reference: a copy would
// still report to the original's prompter.
struct ResetEnv {
  ResetEnv() {
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = tmp / "game";
    ctx.prompter = &prompter;
  }
  fs::path DataPath(const std::string& rel) const { return tmp / "data" / rel; }
  fs::path GamePath(const std::string& rel) const { return tmp / "game" / rel; }
  test::TempDir tmp{"pallax-reset-this"};
  AppContext ctx;
  test::RecordingPrompter prompter;
  ListHost host;
};

const std::vector<std::string> kLocalFiles{"IMG/8-0.jpg",     "IMG/8-1.jpg",    "IMG/8-2.jpg",
                                           "INF_ACTIVE/8.inf", "ZIP/8.zip",      "INF_INFO/8.inf",
                                           "INF_FILES/8.inf",  "Files/8/res_mods/a.txt", "Files/8.opt",
                                           "Files/8.opt2"};
// Neighbours that a careless match would take along: IMG/80-0.jpg and ZIP/80.zip also begin with
// 8, and Files/OPT2 lies in the same parent folder as Files/8.
const std::vector<std::string> kOtherFiles{"Files/OPT2/alt.xml", "IMG/80-0.jpg", "ZIP/80.zip", "Files/80/x.txt"};

void Populate(ResetEnv& env) {
  for (const auto& f : kLocalFiles) WriteFileBytes(env.DataPath(f), "x");
  for (const auto& f : kOtherFiles) WriteFileBytes(env.DataPath(f), "x");
  // Replaces the "x" the loop wrote. The list names a.txt alone, so shared.txt in the same game
  // folder has to outlive the reset.
  WriteFileBytes(env.DataPath("INF_FILES/8.inf"), "res_mods\\a.txt\r\n");
  WriteFileBytes(env.GamePath("res_mods/a.txt"), "installed");
  WriteFileBytes(env.GamePath("res_mods/shared.txt"), "not listed");
  env.ctx.state.SelectedMod = "8";
}

TEST(ResetThisMod, WithoutASelectedEntryShowsNothingSelected) {
  ResetEnv env;
  Populate(env);
  // SelectedMod still says "8" here, so it is the host's answer that stops the reset. Having
  // nothing selected counts as success, not as an error.
  env.host.selected = false;
  ASSERT_TRUE(ResetThisMod(env.ctx, env.host).ok());
  EXPECT_EQ(env.prompter.shown(), std::vector<std::string>{"inform:Nothing selected"});
  EXPECT_TRUE(env.host.events.empty());
  for (const auto& f : kLocalFiles) EXPECT_TRUE(fs::exists(env.DataPath(f))) << f;
  EXPECT_TRUE(fs::exists(env.GamePath("res_mods/a.txt")));
}

TEST(ResetThisMod, RemovesTheModFromGameAndMirrorPicturesIncluded) {
  ResetEnv env;
  Populate(env);
  env.ctx.state.CopyQueue = {"8"};
  ASSERT_TRUE(ResetThisMod(env.ctx, env.host).ok());

  for (const auto& f : kLocalFiles) EXPECT_FALSE(fs::exists(env.DataPath(f))) << f;
  // The mod's own folder goes too, not just the file in it.
  EXPECT_FALSE(fs::exists(env.DataPath("Files/8")));
  for (const auto& f : kOtherFiles) EXPECT_TRUE(fs::exists(env.DataPath(f))) << f;
  EXPECT_FALSE(fs::exists(env.GamePath("res_mods/a.txt")));
  EXPECT_TRUE(fs::exists(env.GamePath("res_mods/shared.txt")));
  EXPECT_EQ(env.host.events, (std::vector<std::string>{"clear-pictures", "uncheck-and-show"}));
  EXPECT_EQ(env.prompter.shown(), std::vector<std::string>{"inform:Single Mod Reset OK"});
  EXPECT_EQ(env.ctx.state.CopyQueue, std::vector<std::string>{"8"});  // the pending selection is not touched
}

TEST(ResetThisMod, ModLeftOnThePendingSelectionIsMissedByTheNextRun) {
  test::InstallEnv env;
  env.PutLocally({.id = "8", .files = {{"res_mods\\a.txt", "a"}}});
  env.ctx.state.CopyQueue = {"8"};
  env.ctx.state.SelectedMod = "8";
  // Two hosts take part: this one serves the reset, env.host the install run after it.
  ListHost list;
  ASSERT_TRUE(ResetThisMod(env.ctx, list).ok());
  ASSERT_TRUE(DownloadAndInstallMods(env.ctx, env.host).ok());
  const auto log = env.ctx.log.Lines();
  // The queue still names mod 8 but its mirror folder is gone, so the run logs the miss, copies
  // nothing and still succeeds.
  EXPECT_NE(std::find(log.begin(), log.end(), "Mod directory missed 8"), log.end());
  EXPECT_FALSE(fs::exists(env.GamePath("res_mods/a.txt")));
}

TEST(ResetThisMod, FileThatCannotBeDeletedEndsWithTheErrorBox) {
  ResetEnv env;
  Populate(env);
  // A folder where the archive should be: it cannot be deleted as a file.
  fs::remove(env.DataPath("ZIP/8.zip"));
  // The inner folder matters: fs::remove would delete an empty directory, but not one with
  // something in it.
  fs::create_directories(env.DataPath("ZIP/8.zip/inner"));
  EXPECT_FALSE(ResetThisMod(env.ctx, env.host).ok());
  ASSERT_EQ(env.prompter.errors().size(), 1u);
  EXPECT_FALSE(fs::exists(env.DataPath("IMG/8-0.jpg")));  // deleted before the failure
  EXPECT_TRUE(fs::exists(env.DataPath("INF_INFO/8.inf")));  // after it: left
  // The list entry stays checked, because the reset stops before that step.
  EXPECT_EQ(env.host.events, std::vector<std::string>{"clear-pictures"});
}

}  // namespace
}  // namespace pallax
