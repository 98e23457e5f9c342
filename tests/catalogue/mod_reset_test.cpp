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

TEST(ResetModInGame, DeletesTheListedFilesAndTheMarker) {
  ResetEnv env;
  WriteFileBytes(env.data("INF_FILES/8.inf"),
                 Lines({"res_mods\\0.9.20.0\\a.txt", "RES_MODS\\0.9.20.0\\B.TXT", "res_mods\\gone.txt", "",
                           "..\\outside.txt", "mods\\0.9.20.0"}));
  WriteFileBytes(env.data("INF_ACTIVE/8.inf"), "marker");
  WriteFileBytes(env.game("res_mods/0.9.20.0/a.txt"), "a");
  WriteFileBytes(env.game("res_mods/0.9.20.0/b.txt"), "b");
  WriteFileBytes(env.game("res_mods/0.9.20.0/shared.txt"), "not listed");
  WriteFileBytes(env.game("mods/0.9.20.0/keep.wotmod"), "x");
  WriteFileBytes(env.tmp / "outside.txt", "outside");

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
  EXPECT_EQ(log[0].rfind("ERROR: Path refused: ..\\outside.txt (", 0), 0u) << log[0];
}

TEST(ResetModInGame, WithoutARecordNothingHappens) {
  ResetEnv env;
  WriteFileBytes(env.data("INF_ACTIVE/8.inf"), "marker");
  WriteFileBytes(env.game("res_mods/a.txt"), "a");
  ASSERT_TRUE(ResetModInGame(env.ctx, "8").ok());
  EXPECT_TRUE(fs::exists(env.data("INF_ACTIVE/8.inf")));
  EXPECT_TRUE(fs::exists(env.game("res_mods/a.txt")));
}

TEST(RemoveModFromMirror, PurgesPackageArchiveAndRecordsButKeepsPictures) {
  ResetEnv env;
  const std::vector<std::string> purged{"Files/8/res_mods/a.txt", "ZIP/8.zip",      "INF_INFO/8.inf",
                                        "INF_FILES/8.inf",        "INF_ACTIVE/8.inf", "Files/8.opt",
                                        "Files/8.opt2"};
  const std::vector<std::string> kept{"IMG/8-0.jpg", "IMG/8-1.jpg", "IMG/8-2.jpg", "Files/OPT2/alt.txt",
                                      "ZIP/80.zip",  "Files/80/x.txt", "INF_INFO/80.inf"};
  for (const auto& f : purged) WriteFileBytes(env.data(f), "x");
  for (const auto& f : kept) WriteFileBytes(env.data(f), "x");

  ASSERT_TRUE(RemoveModFromMirror(env.ctx, "8").ok());
  for (const auto& f : purged) EXPECT_FALSE(fs::exists(env.data(f))) << f;
  EXPECT_FALSE(fs::exists(env.data("Files/8")));
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(env.data(f))) << f;

  // Nothing there: nothing to do.
  EXPECT_TRUE(RemoveModFromMirror(env.ctx, "8").ok());
}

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
  EXPECT_EQ(env.ctx.log.Lines().front(), "ERROR: Mod id refused: ..\\..\\victim");
}

}  // namespace
}  // namespace pallax
