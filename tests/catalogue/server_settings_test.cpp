/*
 * Checks what fetching the server's settings does to the program state, the host window and the
 * files on disk, and how a saved XVM configuration is put back. The tests build a CatalogueEnv,
 * place text lists on its server, run the call and then read the events, fields and folders it
 * left. Since the host records events in sequence, comparing the whole list also checks the order
 * of the start-up steps. The "timer2" event marks a start-up that got as far as the update, so its
 * absence shows that an earlier step stopped the run.
 */
#include "catalogue/server_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "catalogue/xvm_restore.h"
#include "catalogue_test_env.h"

namespace pallax {
namespace {

using test::CatalogueEnv;
using test::Lines;
using test::ReadFileBytes;
using test::WriteFileBytes;
using LineTexts = std::vector<std::string>;

// A settings file with every value line; even lines are headings.
LineTexts SettingsLines(const std::string& version = kProgramTitle) {
  // A value sits at the odd index after its heading. The tests rely on these: 1 version, 3 game
  // version, 7 columns, 9 donation, 11 status text, 13 status link, 15 chat caption, 17 chat page.
  // A new pair in the middle shifts them.
  return {
      "# version", version,
      "# game version", "0.9.20.0",
      "# id count", "57",
      "# columns", "3",
      "# donation", "https://example.invalid/donate",
      "# status text", "Server news",
      "# status link", "https://example.invalid/news",
      "# chat caption", "Chat",
      "# chat page", "http://127.0.0.1:8642/Room.htm",
  };
}

// Lines 0 to count-1 of the full settings file.
LineTexts FirstSettingsLines(std::size_t count) {
  LineTexts all = SettingsLines();
  // Cuts from the end, so count may be at most 18; a larger one would append empty lines that look
  // like real entries. A count of 9 keeps indexes 0 to 8 and ends on the donation heading without
  // its value.
  all.resize(count);
  return all;
}

// ServerLog.log is left out on purpose of the shared set: a test that expects the "changelog"
// event has to write it itself.
void PrepareServer(CatalogueEnv& env, const LineTexts& settings) {
  env.server.WriteFile("Setting_Server.txt", Lines(settings));
  env.server.WriteFile("Categorys_Server.txt", Lines({"Icons", "Sights"}));
  env.server.WriteFile("SC.txt", Lines({"Sights"}));
}

TEST(ServerSettings, ApplyingFillsTheWindowsAndPreparesTheUpdate) {
  CatalogueEnv env;
  PrepareServer(env, SettingsLines());
  env.server.WriteFile("ServerLog.log", Lines({"v2: new icons"}));
  WriteFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc", "main");
  WriteFileBytes(env.game / "res_mods" / "configs" / "xvm" / "sub" / "b.xc", "sub");

  ASSERT_TRUE(GetNewSettingfromServer(env.ctx, env.host).ok());

  EXPECT_EQ(env.ctx.state.ServerSettings.lines(), SettingsLines());
  EXPECT_EQ(env.ctx.state.GameVersionDir, "0.9.20.0");
  EXPECT_EQ(env.host.categories(), (LineTexts{"Icons", "Sights"}));
  EXPECT_EQ(env.ctx.state.SingleCategories, LineList({"Sights"}));
  EXPECT_EQ(env.host.MainWindowTitle(),
            "            Pallax - 2.1.7 b                for WoT: 0.9.20.0"
            "                CONNECTED TO: OFFICIAL PALLAX SERVER");
  EXPECT_TRUE(fs::is_directory(env.game / "mods" / "0.9.20.0"));
  EXPECT_TRUE(fs::is_directory(env.game / "res_mods" / "0.9.20.0"));

  // The map is compared as a whole, so a surplus field fails as well as a missing one. The column
  // count is not among these fields; it shows up as the "admin-columns:3" event.
  const std::map<AdminField, std::string> admin{
      {AdminField::ProgramVersion, kProgramTitle},
      {AdminField::GameVersion, "0.9.20.0"},
      {AdminField::IdCount, "57"},
      {AdminField::DonationLink, "https://example.invalid/donate"},
      {AdminField::StatusText, "Server news"},
      {AdminField::StatusLink, "https://example.invalid/news"},
      {AdminField::ChatCaption, "Chat"},
      {AdminField::ChatPage, "http://127.0.0.1:8642/Room.htm"},
  };
  EXPECT_EQ(env.host.adminFields(), admin);

  // The XVM configuration is backed up as a whole tree.
  EXPECT_EQ(ReadFileBytes(env.data / "XVMconfigREINSTALL" / "xvm.xc"), "main");
  EXPECT_EQ(ReadFileBytes(env.data / "XVMconfigREINSTALL" / "sub" / "b.xc"), "sub");
  EXPECT_EQ(env.host.changeLog(), LineTexts{"v2: new icons"});

  // The three buttons go off before "timer2", and the folder scan starts after it; "refresh" comes
  // last because it is recorded when the scan ends.
  const LineTexts expected{
      "categories", "admin-columns:3", "columns:3", "statusbar:Server news", "chat:Chat:shown", "changelog",
      "cleaning-idle", "vote", "start:off", "install:off", "config:off", "timer2", "worker:scanwotdir", "refresh",
  };
  EXPECT_EQ(env.host.events(), expected);
  EXPECT_TRUE(env.ctx.log.Lines().empty());
}

// Any difference from kProgramTitle leads to the prompt, even one trailing blank. Declining still
// applies the settings; accepting skips them, yet the call reports success in that row too.
TEST(ServerSettings, TheVersionLineDecidesTheUpdatePrompt) {
  struct Case {
    const char* what;
    std::string version;
    bool accept;
    bool prompted;
    bool applied;
  };
  const Case cases[] = {
      {"same version", kProgramTitle, false, false, true},
      {"trailing blank", std::string(kProgramTitle) + " ", false, true, true},
      {"newer version, update declined", "Pallax - 2.1.8", false, true, true},
      {"newer version, update started", "Pallax - 2.1.8", true, true, false},
  };
  for (const auto& c : cases) {
    CatalogueEnv env;
    PrepareServer(env, SettingsLines(c.version));
    env.host.acceptUpdate = c.accept;
    EXPECT_TRUE(GetNewSettingfromServer(env.ctx, env.host).ok()) << c.what;
    EXPECT_EQ(env.host.Has("update-offer:" + c.version), c.prompted) << c.what;
    EXPECT_EQ(env.host.Has("timer2"), c.applied) << c.what;
  }
}

TEST(ServerSettings, WhatStopsTheStartUpEarly) {
  struct Case {
    const char* what;
    std::optional<LineTexts> settings;  // nullopt: no settings file on the server
    bool categories;                // the server has the category list
    bool fetchOk;
    bool categoriesLoaded;
  };
  // Index 7 holds the column count. "3 " is refused like "three", so the number has to fill the
  // whole line.
  LineTexts badColumns = SettingsLines();
  badColumns[7] = "three";
  LineTexts blankColumns = SettingsLines();
  blankColumns[7] = "3 ";
  // The categories are loaded before the column count and the donation line are examined. That is
  // why the last three rows fail with the "categories" event already recorded, while the first
  // three stop before it.
  const Case cases[] = {
      {"settings file missing", std::nullopt, true, false, false},
      {"settings shorter than two lines", LineTexts{"only heading"}, true, false, false},
      {"category list missing everywhere", SettingsLines(), false, false, false},
      {"column count not a number", badColumns, true, false, true},
      {"column count with a blank", blankColumns, true, false, true},
      {"no donation line", FirstSettingsLines(9), true, false, true},
  };
  for (const auto& c : cases) {
    CatalogueEnv env;
    // SC.txt is absent in all rows, and the last three still load their categories without it.
    if (c.settings) env.server.WriteFile("Setting_Server.txt", Lines(*c.settings));
    if (c.categories) env.server.WriteFile("Categorys_Server.txt", Lines({"Icons"}));
    EXPECT_EQ(GetNewSettingfromServer(env.ctx, env.host).ok(), c.fetchOk) << c.what;
    EXPECT_EQ(env.host.Has("categories"), c.categoriesLoaded) << c.what;
    // The remaining steps, the database update among them, do not run.
    EXPECT_FALSE(env.host.Has("timer2")) << c.what;
    EXPECT_FALSE(env.host.Has("start:off")) << c.what;
  }
}

TEST(ServerSettings, ShortListsAndOptionalEntries) {
  CatalogueEnv env;
  // LineTexts 0..13: no chat caption, no chat page.
  PrepareServer(env, FirstSettingsLines(14));
  // A nickname replaces the whole composed title, including the version and the game version.
  env.ctx.state.ServerNickName = "Clan Server";
  // With this set, the expected events end in "picture-predownload" in place of the folder scan
  // and its "refresh".
  env.host.predownloadPictures = true;
  // With this file present, the "vote" event seen in the full run does not occur.
  WriteFileBytes(env.data / "Uservoting.txt", "voted");

  ASSERT_TRUE(GetNewSettingfromServer(env.ctx, env.host).ok());
  EXPECT_EQ(env.host.MainWindowTitle(), "Clan Server");
  // Without index 17 the chat page falls back to the built-in address, whereas the missing caption
  // has no fallback and its field stays unset.
  EXPECT_EQ(env.host.adminFields().at(AdminField::ChatPage), BuiltinChatPage());
  EXPECT_EQ(BuiltinChatPage(), "http://127.0.0.1:8642/Chat.htm");
  EXPECT_EQ(env.host.adminFields().count(AdminField::ChatCaption), 0u);
  EXPECT_FALSE(fs::exists(env.data / "XVMconfigREINSTALL"));  // no XVM in the game
  const LineTexts expected{
      "categories", "admin-columns:3", "columns:3", "statusbar:Server news", "cleaning-idle", "start:off",
      "install:off", "config:off", "timer2", "picture-predownload",
  };
  EXPECT_EQ(env.host.events(), expected);

  // Status bar skipped when the list has no line 13; an empty chat caption hides the entry.
  CatalogueEnv env2;
  // Twelve lines end with the status text at index 11. The text is there and just its link is
  // missing, but the text field is left unset as well.
  LineTexts noStatus = FirstSettingsLines(12);
  PrepareServer(env2, noStatus);
  ASSERT_TRUE(GetNewSettingfromServer(env2.ctx, env2.host).ok());
  EXPECT_EQ(env2.host.adminFields().count(AdminField::StatusText), 0u);
  for (const auto& e : env2.host.events()) EXPECT_NE(e.rfind("statusbar:", 0), 0u) << e;

  CatalogueEnv env3;
  LineTexts emptyChat = SettingsLines();
  // Here the lines exist but are empty, which differs from a shortened list: the status bar is
  // still set, to an empty text.
  emptyChat[11] = "";
  emptyChat[15] = "";
  PrepareServer(env3, emptyChat);
  ASSERT_TRUE(GetNewSettingfromServer(env3.ctx, env3.host).ok());
  EXPECT_TRUE(env3.host.Has("statusbar:"));
  EXPECT_TRUE(env3.host.Has("chat::hidden"));
}

TEST(ServerSettings, UsesTheGameFolderOfTheSettingsDialogAndRefusesHostileVersionFolders) {
  CatalogueEnv env;
  LineTexts settings = SettingsLines();
  // From a mods folder directly inside other-game, two steps up is env.tmp, so a folder made from
  // this name would appear there as "escaped".
  settings[3] = "..\\..\\escaped";
  PrepareServer(env, settings);
  const fs::path other = env.tmp / "other-game";
  // Both game folders hold a configuration with a differently named file, so the name found in the
  // backup tells which folder was read. The capitals here also require the lookup to ignore letter
  // case.
  WriteFileBytes(other / "Res_Mods" / "Configs" / "XVM" / "from-field.xc", "field");
  WriteFileBytes(env.game / "res_mods" / "configs" / "xvm" / "from-gamedir.xc", "gamedir");
  env.host.gameDirField = other;

  // A refused version folder is logged but does not fail the call, and the start-up goes on to
  // "timer2".
  ASSERT_TRUE(GetNewSettingfromServer(env.ctx, env.host).ok());
  EXPECT_TRUE(fs::exists(env.data / "XVMconfigREINSTALL" / "from-field.xc"));
  EXPECT_FALSE(fs::exists(env.data / "XVMconfigREINSTALL" / "from-gamedir.xc"));
  EXPECT_FALSE(fs::exists(env.tmp / "escaped"));
  EXPECT_FALSE(fs::exists(env.tmp.path().parent_path() / "escaped"));
  EXPECT_EQ(env.ctx.log.Lines().size(), 2u);  // one refusal each for mods and res_mods
  EXPECT_TRUE(env.host.Has("timer2"));
}

TEST(ServerSettings, FetchRunsOnItsOwnThreadAndHandsBackToTheUserInterface) {
  CatalogueEnv env(false, /*uiThread=*/true);
  PrepareServer(env, SettingsLines());
  std::thread t([&env] { (void)GetNewSettingfromServer(env.ctx, env.host); });
  t.join();
  // The scan runs on a worker and records "refresh" as it ends, so reading the events before this
  // join could miss it.
  env.host.JoinWorkers();
  EXPECT_TRUE(env.host.Has("timer2"));
  EXPECT_TRUE(env.host.Has("refresh"));  // the scan started by ApplyServerSettings ended
}

TEST(XvmBack, RestoresTheBackupThenEnablesInstall) {
  CatalogueEnv env;
  // On a file system that tells letter case apart, both spellings could exist side by side;
  // removing this one leaves Res_Mods as the sole target.
  fs::remove_all(env.game / "res_mods");  // the game spells it Res_Mods
  WriteFileBytes(env.data / "XVMconfigREINSTALL" / "xvm.xc", "saved");
  WriteFileBytes(env.data / "XVMconfigREINSTALL" / "lang" / "en.xc", "saved en");
  WriteFileBytes(env.game / "Res_Mods" / "Configs" / "Xvm" / "xvm.xc", "changed by the mod");
  // This file is not in the backup. It must survive, because restoring writes over the files it
  // has and does not empty the folder first.
  WriteFileBytes(env.game / "Res_Mods" / "Configs" / "Xvm" / "own.xc", "kept");

  ASSERT_TRUE(XvmBack(env.ctx, env.host).ok());
  const fs::path xvm = env.game / "Res_Mods" / "Configs" / "Xvm";
  EXPECT_EQ(ReadFileBytes(xvm / "xvm.xc"), "saved");
  EXPECT_EQ(ReadFileBytes(xvm / "lang" / "en.xc"), "saved en");
  EXPECT_EQ(ReadFileBytes(xvm / "own.xc"), "kept");
  EXPECT_FALSE(fs::exists(env.game / "res_mods" / "configs"));  // no second spelling
  EXPECT_EQ(env.host.events(), LineTexts{"install:on"});

  // Without a backup the game is left alone; Install is enabled all the same.
  CatalogueEnv env2;
  ASSERT_TRUE(XvmBack(env2.ctx, env2.host).ok());
  EXPECT_FALSE(fs::exists(env2.game / "res_mods" / "configs"));
  EXPECT_EQ(env2.host.events(), LineTexts{"install:on"});
}

}  // namespace
}  // namespace pallax
