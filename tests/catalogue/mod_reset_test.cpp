/*
 * Checks the two ways a mod is taken away: ResetModInGame deletes its files from the game folder,
 * and RemoveModFromMirror deletes what DataDir keeps for it. Each test lays out a small DataDir
 * and game folder, makes the call and looks at what is left on disk and in the log. A reset brings
 * together the record in INF_FILES, the marker in INF_ACTIVE that makes a mod count as installed,
 * the package under Files, and the records of other installed mods. A game file goes only when all
 * of these allow it.
 */
#include "install/mod_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_env.h"

namespace pallax {
namespace {

using test::Lines;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Sets the two paths but creates neither folder, so DataDir and the game folder hold just what a
// test writes into them.
struct ResetEnv {
  ResetEnv() {
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = tmp / "game";
  }
  fs::path data(const std::string& rel) const { return tmp / "data" / rel; }
  fs::path game(const std::string& rel) const { return tmp / "game" / rel; }
  TempDir tmp{"pallax-reset"};
  AppContext ctx;
};

// The six record lines cover one case each: a match, a match in another letter case, a file
// already gone, an empty line, a path leaving the game folder, and a folder. Only the path that
// leaves the folder is logged, and none of them makes the reset fail.
TEST(ResetModInGame, DeletesTheListedFilesAndTheMarker) {
  ResetEnv env;
  WriteFileBytes(env.data("INF_FILES/8.inf"),
                 Lines({"res_mods\\0.9.20.0\\a.txt", "RES_MODS\\0.9.20.0\\B.TXT", "res_mods\\gone.txt", "",
                           "..\\outside.txt", "mods\\0.9.20.0"}));
  WriteFileBytes(env.data("INF_ACTIVE/8.inf"), "marker");
  // The package copies are needed for the deletion: a listed file that the mod's package does not
  // hold stays in the game.
  WriteFileBytes(env.data("Files/8/res_mods/0.9.20.0/a.txt"), "a");
  WriteFileBytes(env.data("Files/8/res_mods/0.9.20.0/b.txt"), "b");
  WriteFileBytes(env.game("res_mods/0.9.20.0/a.txt"), "a");
  WriteFileBytes(env.game("res_mods/0.9.20.0/b.txt"), "b");
  WriteFileBytes(env.game("res_mods/0.9.20.0/shared.txt"), "not listed");
  WriteFileBytes(env.game("mods/0.9.20.0/keep.wotmod"), "x");
  // This is the file that ..\outside.txt reaches when it is followed from the game folder.
  WriteFileBytes(env.tmp / "outside.txt", "outside");

  // The call without an id takes it from ModToReset; the other tests pass the id themselves.
  env.ctx.state.ModToReset = "8";
  ASSERT_TRUE(ResetModInGame(env.ctx).ok());
  EXPECT_FALSE(fs::exists(env.game("res_mods/0.9.20.0/a.txt")));
  EXPECT_FALSE(fs::exists(env.game("res_mods/0.9.20.0/b.txt")));
  EXPECT_TRUE(fs::exists(env.game("res_mods/0.9.20.0/shared.txt")));
  EXPECT_TRUE(fs::exists(env.game("mods/0.9.20.0/keep.wotmod")));  // a folder line deletes nothing
  EXPECT_TRUE(fs::is_directory(env.game("res_mods/0.9.20.0")));
  EXPECT_EQ(ReadFileBytes(env.tmp / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(env.data("INF_ACTIVE/8.inf")));
  const auto log = env.ctx.log.Lines();
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 is a test for a prefix, so the reason after the bracket may have any
  // wording.
  EXPECT_EQ(log[0].rfind("ERROR: Path refused: ..\\outside.txt (", 0), 0u) << log[0];
}

// With no INF_FILES record there is no list to work from: the call succeeds and even the marker
// stays, unlike a reset that has a record.
TEST(ResetModInGame, WithoutARecordNothingHappens) {
  ResetEnv env;
  WriteFileBytes(env.data("INF_ACTIVE/8.inf"), "marker");
  WriteFileBytes(env.game("res_mods/a.txt"), "a");
  ASSERT_TRUE(ResetModInGame(env.ctx, "8").ok());
  EXPECT_TRUE(fs::exists(env.data("INF_ACTIVE/8.inf")));
  EXPECT_TRUE(fs::exists(env.game("res_mods/a.txt")));
}

// A record may name any file of the game: the reset takes away only the
// files the installed mod put there from its package, and leaves a file
// another installed mod uses too.
TEST(ResetModInGame, TakesAwayOnlyTheModsOwnFiles) {
  const std::string own = "res_mods\\1.0\\gui\\own.txt";
  const std::string shared = "res_mods\\1.0\\gui\\shared.txt";  // mods 8 and 9 both ship it
  const std::string ofNine = "res_mods\\1.0\\gui\\nine.txt";
  struct Case {
    const char* name;
    std::vector<std::string> record;  // INF_FILES\8.inf
    bool installed;                   // INF_ACTIVE\8.inf present
    std::vector<std::string> gone;    // game files the reset deletes ('/' separated)
    int kept;                         // listed files present in the game that stay
    const char* warning;              // a log line starting with this, or ""
  };
  // Two cases show the difference between the reasons to keep a file. nine.txt is not in package
  // 8, so it stays with a warning. shared.txt is in package 8 but also in the record of installed
  // mod 9, so it stays too and counts as 1 kept; its empty warning means the log is not checked.
  // Without a marker nothing is deleted and the kept count is 0, although all four listed files
  // are in the game.
  const Case cases[] = {
      {"own file", {own}, true, {"res_mods/1.0/gui/own.txt"}, 0, ""},
      {"own file in another letter case", {"RES_MODS\\1.0\\GUI\\OWN.TXT"}, true, {"res_mods/1.0/gui/own.txt"}, 0, ""},
      {"game executable",
       {own, "WorldOfTanks.exe"},
       true,
       {"res_mods/1.0/gui/own.txt"},
       1,
       "WARNING! Mod 8 lists WorldOfTanks.exe, left in place: not a file below the mod's mods\\ or res_mods\\ folder"},
      {"log file", {"python.log", own}, true, {"res_mods/1.0/gui/own.txt"}, 1, "WARNING! Mod 8 lists python.log"},
      {"file of the game outside mods and res_mods",
       {"res\\packages\\gui.pkg"},
       true,
       {},
       1,
       "WARNING! Mod 8 lists res\\packages\\gui.pkg"},
      {"another installed mod's file",
       {ofNine, own},
       true,
       {"res_mods/1.0/gui/own.txt"},
       1,
       "WARNING! Mod 8 lists res_mods\\1.0\\gui\\nine.txt, left in place: not a file of the mod's package"},
      {"a file another installed mod lists too", {shared, own}, true, {"res_mods/1.0/gui/own.txt"}, 1, ""},
      {"mod not installed", {own, "python.log", "WorldOfTanks.exe", ofNine}, false, {}, 0, ""},
  };
  for (const auto& c : cases) {
    ResetEnv env;
    // Mod 8's package, mod 9 installed with its own record.
    WriteFileBytes(env.data("Files/8/res_mods/1.0/gui/own.txt"), "own");
    WriteFileBytes(env.data("Files/8/res_mods/1.0/gui/shared.txt"), "shared");
    WriteFileBytes(env.data("INF_FILES/8.inf"), Lines(c.record));
    if (c.installed) WriteFileBytes(env.data("INF_ACTIVE/8.inf"), Lines(c.record));
    WriteFileBytes(env.data("Files/9/res_mods/1.0/gui/nine.txt"), "nine");
    WriteFileBytes(env.data("Files/9/res_mods/1.0/gui/shared.txt"), "shared");
    WriteFileBytes(env.data("INF_FILES/9.inf"), Lines({ofNine, shared}));
    // The marker makes mod 9 count as installed; its record is what protects shared.txt from the
    // reset of mod 8.
    WriteFileBytes(env.data("INF_ACTIVE/9.inf"), Lines({ofNine, shared}));
    // The game: the installed files of both mods and the game's own files.
    for (const char* f : {"res_mods/1.0/gui/own.txt", "res_mods/1.0/gui/shared.txt", "res_mods/1.0/gui/nine.txt",
                          "WorldOfTanks.exe", "python.log", "res/packages/gui.pkg"}) {
      WriteFileBytes(env.game(f), std::string("game file ") + f);
    }
    // The expected tree is taken before the reset and loses only the files in gone, so the
    // comparison also catches a wrongly deleted, changed or added file.
    auto expected = test::Tree(env.tmp / "game");
    for (const auto& f : c.gone) expected.erase(f);

    ResetReport report;
    ASSERT_TRUE(ResetModInGame(env.ctx, env.ctx.state.FoldersNow(), "8", &report).ok()) << c.name;
    EXPECT_EQ(test::Tree(env.tmp / "game"), expected) << c.name;
    EXPECT_EQ(report.removedFiles, static_cast<int>(c.gone.size())) << c.name;
    EXPECT_EQ(report.keptFiles, c.kept) << c.name;
    EXPECT_EQ(report.installed, c.installed) << c.name;
    EXPECT_FALSE(fs::exists(env.data("INF_ACTIVE/8.inf"))) << c.name;
    EXPECT_TRUE(fs::exists(env.data("INF_ACTIVE/9.inf"))) << c.name;
    // An empty warning is a string whose first character is the terminator, so the log check is
    // skipped for it.
    if (*c.warning) {
      const auto log = env.ctx.log.Lines();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(c.warning, 0) == 0; }))
          << c.name << "\n"
          << ::testing::PrintToString(log);
    }
  }
}

// When another installed mod's record cannot be read, nobody can tell which
// files are shared: the reset deletes nothing and says why.
TEST(ResetModInGame, AnUnreadableRecordOfAnotherModDeletesNothing) {
  ResetEnv env;
  WriteFileBytes(env.data("Files/8/res_mods/own.txt"), "own");
  WriteFileBytes(env.data("INF_FILES/8.inf"), Lines({"res_mods\\own.txt"}));
  WriteFileBytes(env.data("INF_ACTIVE/8.inf"), "marker");
  // Opening a folder as a file fails, which makes the record unreadable without depending on file
  // permissions.
  fs::create_directories(env.data("INF_FILES/9.inf"));  // a folder where mod 9's record should be
  WriteFileBytes(env.data("INF_ACTIVE/9.inf"), "marker");
  WriteFileBytes(env.game("res_mods/own.txt"), "own");
  // The snapshot covers DataDir as well as the game, so the marker of mod 8 has to survive the
  // refused reset too.
  const auto before = test::Tree(env.tmp.path());
  EXPECT_FALSE(ResetModInGame(env.ctx, "8").ok());
  EXPECT_EQ(test::Tree(env.tmp.path()), before);
}

TEST(RemoveModFromMirror, PurgesPackageArchiveAndRecordsButKeepsPictures) {
  ResetEnv env;
  const std::vector<std::string> purged{"Files/8/res_mods/a.txt", "ZIP/8.zip",      "INF_INFO/8.inf",
                                        "INF_FILES/8.inf",        "INF_ACTIVE/8.inf", "Files/8.opt",
                                        "Files/8.opt2"};
  // The entries for mod 80 would be lost if the id were matched as a prefix instead of as a whole
  // name.
  const std::vector<std::string> kept{"IMG/8-0.jpg", "IMG/8-1.jpg", "IMG/8-2.jpg", "Files/OPT2/alt.txt",
                                      "ZIP/80.zip",  "Files/80/x.txt", "INF_INFO/80.inf"};
  for (const auto& f : purged) WriteFileBytes(env.data(f), "x");
  for (const auto& f : kept) WriteFileBytes(env.data(f), "x");

  ASSERT_TRUE(RemoveModFromMirror(env.ctx, "8").ok());
  for (const auto& f : purged) EXPECT_FALSE(fs::exists(env.data(f))) << f;
  // The package folder itself has to go, not just the file in it.
  EXPECT_FALSE(fs::exists(env.data("Files/8")));
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(env.data(f))) << f;

  // Nothing there: nothing to do.
  EXPECT_TRUE(RemoveModFromMirror(env.ctx, "8").ok());
}

// An id becomes part of file names, so it is checked before any path is used. From data/ZIP, the
// id ..\..\victim would lead to victim.zip in the temporary folder, the file written here. The
// empty id and the one with a trailing space are refused as well, not trimmed or ignored.
TEST(ModReset, RefusesIdsThatAreNotNumbers) {
  ResetEnv env;
  WriteFileBytes(env.tmp / "victim.zip", "v");
  WriteFileBytes(env.tmp / "Files" / "victim", "v");
  for (const char* id : {"..\\..\\victim", "../victim", "", "8 "}) {
    EXPECT_FALSE(RemoveModFromMirror(env.ctx, id).ok()) << id;
    EXPECT_FALSE(ResetModInGame(env.ctx, id).ok()) << id;
  }
  EXPECT_TRUE(fs::exists(env.tmp / "victim.zip"));
  EXPECT_TRUE(fs::exists(env.tmp / "Files" / "victim"));
  // The first log line belongs to the first id in the list and repeats it unchanged.
  EXPECT_EQ(env.ctx.log.Lines().front(), "ERROR: Mod id refused: ..\\..\\victim");
}

}  // namespace
}  // namespace pallax
