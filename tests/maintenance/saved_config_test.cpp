// Saved configurations against the loopback FTP server: save, load back with
// "Delete first all allready installed Mods ? " answered Yes, the last used
// snapshot, and hostile configuration files and companion folders.
#include "install/saved_config.h"

#include <gtest/gtest.h>

#include "install/install_test_env.h"
#include "install/mod_options.h"
#include "support/recording_maintenance.h"

namespace pallax {
namespace {

using test::InstallEnv;
using test::Lines;
using test::ModSpec;
using test::Tree;
using test::WriteFileBytes;

const std::string kSame = "res_mods\\1.0.0\\configs\\c11\\colour.xml";
const std::string kSameGreen = "res_mods\\1.0.0\\configs\\c11\\green.xml";
const std::string kSmall = "res_mods\\1.0.0\\configs\\c12\\small.cfg";
const std::string kBig = "res_mods\\1.0.0\\configs\\c12\\big.cfg";

ModSpec Plain(const std::string& id) {
  return {.id = id,
          .files = {{"res_mods\\1.0.0\\plain" + id + ".txt", "plain " + id}, {"mods\\1.0.0\\p" + id + ".wotmod", "m"}}};
}
// File options in mode SAME: the chosen option's file takes the default's place.
ModSpec SameMod() {
  return {.id = "11",
          .files = {{kSame, "red"}},
          .opt2 = test::Opt2Lines("1", {{"Red", kSame}, {"Green", kSameGreen}}, "SAME"),
          .opt2Files = {{"colour.xml", "red"}, {"green.xml", "green"}}};
}
// File options in mode DIFFERENT: each option is a file of its own.
ModSpec DifferentMod() {
  return {.id = "12",
          .files = {{kSmall, "small"}},
          .opt2 = test::Opt2Lines("1", {{"Small", kSmall}, {"Big", kBig}}, "DIFFERENT"),
          .opt2Files = {{"small.cfg", "small"}, {"big.cfg", "big"}}};
}

struct ConfigEnv : InstallEnv {
  ConfigEnv() {
    for (const ModSpec& mod : {Plain("10"), SameMod(), DifferentMod(), Plain("13")}) {
      Publish(mod, false);
      PutLocally(mod);
    }
    WriteFileBytes(game / "res_mods" / "configs" / "xvm" / "xvm.xc", "my xvm");
    WriteFileBytes(game / "mods" / "configs" / "tool" / "cfg.json", "my tool");
    fs::create_directories(game / "mods" / "configs" / "empty");
  }
  // Installs mods from the mirror as the install run does.
  void Install(std::vector<std::string> ids) {
    ctx.state.CopyQueue = std::move(ids);
    ASSERT_TRUE(PressInstallMods(ctx, host));
  }
  FileOptionFile Opt2(const std::string& id) { return *ReadFileOptionFile(data / "Files" / (id + ".opt2")); }

  test::RecordingMaintenanceHost host{ctx};
};

TEST(SavedConfig, SaveWritesTheIdsTheConfigFoldersAndTheChosenFileOptions) {
  ConfigEnv env;
  ASSERT_TRUE(ApplyFileOptions(env.ctx, "11", env.Opt2("11"), 1, env.game));  // Green
  env.Install({"10", "11", "12"});
  ASSERT_EQ(InstalledModIds(env.data), (std::vector<std::string>{"10", "11", "12"}));
  env.ctx.log.SetListener(nullptr);
  const std::size_t logBefore = env.ctx.log.Count();
  env.ui.Clear();

  env.host.saveFile = env.tmp / "my setup.zcf";
  ASSERT_EQ(SaveConfigToFile(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configSaveResult && env.host.configSaveResult->ok());

  EXPECT_EQ(test::ReadFileBytes(env.tmp / "my setup.zcf"), "10\r\n11\r\n12\r\n");
  const fs::path companion = env.data / "configs" / "my setup.zcf";
  EXPECT_EQ(Tree(companion / "res_mods" / "configs"), Tree(env.game / "res_mods" / "configs"));
  EXPECT_EQ(Tree(companion / "mods" / "configs"), Tree(env.game / "mods" / "configs"));
  EXPECT_TRUE(fs::is_directory(companion / "mods" / "configs" / "empty"));
  EXPECT_EQ(Tree(env.game / "res_mods" / "configs" / "Pallax"),
            (std::map<std::string, std::string>{{"11.inf", test::ReadFileBytes(env.data / "INF_FILES" / "11.inf")},
                                                {"colour.xml", "green"},
                                                {"12.inf", test::ReadFileBytes(env.data / "INF_FILES" / "12.inf")},
                                                {"small.cfg", "small"}}));
  const auto lines = env.ctx.log.Lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(logBefore), lines.end()),
            (std::vector<std::string>{"", "INFO: Save config is starting (this can take a while)",
                                      "INFO: Save config.... FINISH"}));
  EXPECT_EQ(env.ui.transferMax(), std::vector<std::int64_t>{5});
  EXPECT_EQ(env.ui.transferPositions(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(env.ui.events(), (std::vector<std::string>{"main:off", "main:on"}));
}

TEST(SavedConfig, LoadWithYesBringsBackOnlyTheConfigurationAndItsSavedOptionFile) {
  ConfigEnv env;
  ASSERT_TRUE(ApplyFileOptions(env.ctx, "11", env.Opt2("11"), 1, env.game));  // Green
  env.Install({"10", "11", "12"});
  env.host.saveFile = env.tmp / "saves" / "my setup.zcf";
  fs::create_directories(env.tmp / "saves");
  ASSERT_EQ(SaveConfigToFile(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configSaveResult->ok());

  // Afterwards: Red chosen for mod 11, mod 13 added, the XVM settings changed.
  ASSERT_TRUE(ApplyFileOptions(env.ctx, "11", env.Opt2("11"), 0, env.game));
  env.Install({"11", "13"});
  ASSERT_EQ(test::ReadFileBytes(env.GamePath(kSame)), "red");
  WriteFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc", "changed");
  env.prompter.Answer({true});

  env.host.loadFile = env.tmp / "saves" / "my setup.zcf";
  ASSERT_EQ(LoadConfigFromFile(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configLoadResult && env.host.configLoadResult->ok()) << env.host.configLoadResult->error().message;

  EXPECT_EQ(InstalledModIds(env.data), (std::vector<std::string>{"10", "11", "12"}));
  EXPECT_FALSE(fs::exists(env.GamePath("res_mods\\1.0.0\\plain13.txt")));
  EXPECT_EQ(test::ReadFileBytes(env.GamePath(kSame)), "green");
  EXPECT_EQ(test::ReadFileBytes(env.GamePath(kSmall)), "small");
  EXPECT_EQ(test::ReadFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc"), "my xvm");
  EXPECT_EQ(test::ReadFileBytes(env.game / "mods" / "configs" / "tool" / "cfg.json"), "my tool");
  EXPECT_FALSE(env.ctx.state.ConfigLoadPending);
  EXPECT_TRUE(env.ctx.state.CopyQueue.empty());
  EXPECT_EQ(env.prompter.confirms(), std::vector<std::string>{"Delete first all allready installed Mods ? "});
  EXPECT_EQ(env.prompter.informs().back(), "Config loaded: my setup.zcf");
  EXPECT_TRUE(env.host.Has("install-status:Config loaded: my setup.zcf"));
  EXPECT_TRUE(env.host.Has("delete-installed-mods"));
  for (const char* line : {"INFO: \\Mods deleted", "INFO: \\res_mods deleted", "ABCD",
                           "INFO: Loading InGame options.... (can take a while)", "INFO: Load ConfigFile... OK"}) {
    EXPECT_TRUE(env.ctx.log.Contains(line)) << line;
  }
  EXPECT_TRUE(env.host.Has("label5:Content to Download:  ? MB"));
}

TEST(SavedConfig, AFailedCopyKeepsThePreviousSnapshot) {
  ConfigEnv env;
  env.Install({"10"});
  env.host.saveFile = env.tmp / "a.zcf";
  ASSERT_EQ(SaveConfigToFile(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configSaveResult->ok());
  const fs::path companion = env.data / "configs" / "a.zcf";
  const auto snapshot = Tree(companion);

  // A file stands where the game's mods\configs folder belongs: the save
  // fails after writing the id list, and the earlier snapshot is still complete.
  fs::remove_all(env.game / "mods" / "configs");
  WriteFileBytes(env.game / "mods" / "configs", "a file, not a folder");
  env.Install({"12"});
  ASSERT_EQ(SaveConfigToFile(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configSaveResult);
  EXPECT_FALSE(env.host.configSaveResult->ok());
  EXPECT_EQ(env.ctx.log.LastLogLine(), "ERROR: Save config!");
  EXPECT_EQ(test::ReadFileBytes(env.tmp / "a.zcf"), "10\r\n12\r\n");
  EXPECT_EQ(Tree(companion), snapshot);
  EXPECT_EQ(env.ui.events().back(), "main:on");
  // No staging folder is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.data / "configs"), fs::directory_iterator()), 1);
}

// A game without mods\configs or res_mods\configs (after a cleaning) saves:
// a missing folder is an empty one, the other keeps its files.
TEST(SavedConfig, AMissingConfigsFolderIsSavedAsAnEmptyOne) {
  struct Case {
    const char* name;
    const char* missing;  // below the game folder
    const char* kept;     // the other folder, which keeps its files
  };
  const Case cases[] = {
      {"no mods\\configs", "mods/configs", "res_mods/configs"},
      {"no res_mods\\configs", "res_mods/configs", "mods/configs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigEnv env;
    env.Install({"10"});
    fs::remove_all(env.game / c.missing);
    env.host.saveFile = env.tmp / "after cleaning.zcf";
    ASSERT_EQ(SaveConfigToFile(env.ctx, env.host), ConfigCommand::Started);
    ASSERT_TRUE(env.host.configSaveResult);
    EXPECT_TRUE(env.host.configSaveResult->ok()) << env.host.configSaveResult->error().message;
    EXPECT_EQ(env.ctx.log.LastLogLine(), "INFO: Save config.... FINISH");
    EXPECT_EQ(test::ReadFileBytes(env.tmp / "after cleaning.zcf"), "10\r\n");
    const fs::path companion = env.data / "configs" / "after cleaning.zcf";
    EXPECT_TRUE(fs::is_directory(companion / c.missing));
    // No file in it (res_mods\configs holds the file-option folder the save
    // made again, empty for mod 10).
    for (const auto& [entry, bytes] : Tree(companion / c.missing)) EXPECT_EQ(entry.back(), '/') << entry;
    EXPECT_EQ(Tree(companion / c.kept), Tree(env.game / c.kept));
  }
}

TEST(SavedConfig, SaveNeverWritesOverTheServerProfile) {
  ConfigEnv env;
  WriteFileBytes(env.tmp / "default.zcf", "profile bytes");
  env.host.profileFiles = {env.tmp / "default.zcf"};
  env.host.saveFile = env.tmp / "." / "default.zcf";
  EXPECT_EQ(SaveConfigToFile(env.ctx, env.host), ConfigCommand::Failed);
  EXPECT_EQ(test::ReadFileBytes(env.tmp / "default.zcf"), "profile bytes");
  EXPECT_EQ(env.ctx.log.LastLogLine(), "ERROR: Save Config File");
  EXPECT_EQ(env.prompter.errors().size(), 1u);
}

TEST(SavedConfig, AConfigurationWhoseModsAreAllGoneEnablesTheWindowAgain) {
  ConfigEnv env;
  WriteFileBytes(env.tmp / "gone.zcf", Lines({"77", "78"}));
  env.host.loadFile = env.tmp / "gone.zcf";
  env.prompter.Answer({false});
  ASSERT_EQ(LoadConfigFromFile(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configLoadResult);
  EXPECT_FALSE(env.host.configLoadResult->ok());
  EXPECT_FALSE(env.ctx.state.ConfigLoadPending);
  EXPECT_EQ(env.ui.events().front(), "main:off");
  EXPECT_EQ(env.ui.events().back(), "main:on");
  EXPECT_FALSE(env.host.Has("restore-config"));
}

// Loads refused before the game is touched: the game folder is the same
// afterwards, byte for byte, no question was asked, an error box said why, and
// the main window is enabled again.
TEST(SavedConfigLoad, RefusalsLeaveTheGameAsItWas) {
  struct Case {
    const char* name;
    std::string content;   // the chosen file
    bool listedAsProfile;  // the file is one of this run's server profiles
    bool serverDown;       // the server is stopped before the load
    const char* boxStart;  // the error box begins with this
  };
  const Case cases[] = {
      {"server profile", "[Pallax]\r\nNick=Demo\r\nU2FsdGVkX1+abc=\r\n", false, false, kTextNotASavedConfig},
      {"profile of this run with ids only", Lines({"10"}), true, false, kTextNotASavedConfig},
      {"ids and one other line", Lines({"10", "11", "res_mods"}), false, false, kTextNotASavedConfig},
      {"no mod on the server", Lines({"77", "78"}), false, false, kTextNoModOnServer},
      {"empty configuration", "", false, false, kTextNoModOnServer},
      {"server down", Lines({"10", "11"}), false, true, "No connection to the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigEnv env;
    env.Install({"10", "12"});
    const auto before = Tree(env.game);
    const auto markers = Tree(env.data / "INF_ACTIVE");
    WriteFileBytes(env.tmp / "chosen.zcf", c.content);
    env.host.loadFile = env.tmp / "chosen.zcf";
    if (c.listedAsProfile) env.host.profileFiles = {env.tmp / "chosen.zcf"};
    if (c.serverDown) {
      env.server.Stop();
      env.ctx.mainConn.Disconnect();
    }
    env.prompter.Answer({true});  // Yes, were anything asked
    env.ui.Clear();

    ASSERT_EQ(LoadConfigFromFile(env.ctx, env.host), ConfigCommand::Started);
    ASSERT_TRUE(env.host.configLoadResult);
    EXPECT_FALSE(env.host.configLoadResult->ok());
    EXPECT_EQ(Tree(env.game), before);
    EXPECT_EQ(Tree(env.data / "INF_ACTIVE"), markers);
    EXPECT_TRUE(env.prompter.confirms().empty());
    EXPECT_FALSE(env.host.Has("delete-installed-mods"));
    ASSERT_EQ(env.prompter.errors().size(), 1u);
    EXPECT_EQ(env.prompter.errors()[0].rfind(c.boxStart, 0), 0u) << env.prompter.errors()[0];
    EXPECT_EQ(env.ui.events().back(), "main:on");
    EXPECT_FALSE(env.ctx.state.ConfigLoadPending);
    EXPECT_TRUE(env.ctx.state.CopyQueue.empty() && env.ctx.state.DownloadQueue.empty());
  }
}

// Yes to the question, then the install run fails (an archive on the server
// is damaged): the mods installed before are back, byte for byte, and the
// error box says so. The question's default button is No.
TEST(SavedConfigLoad, AFailedRunPutsTheInstalledModsBack) {
  ConfigEnv env;
  env.Install({"10", "12"});
  WriteFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc", "my own xvm");
  const auto before = Tree(env.game);
  // Mod 13 is not in the mirror any more and its server archive is no zip.
  fs::remove(env.data / "ZIP" / "13.zip");
  env.server.WriteFile("13.zip", "this is not a zip archive");
  WriteFileBytes(env.tmp / "broken.zcf", Lines({"10", "13"}));
  env.host.loadFile = env.tmp / "broken.zcf";
  env.prompter.Answer({true});

  ASSERT_EQ(LoadConfigFromFile(env.ctx, env.host), ConfigCommand::Started);
  EXPECT_EQ(env.prompter.defaultNoConfirms(), std::vector<std::string>{kTextDeleteInstalledFirst});
  EXPECT_TRUE(env.host.Has("delete-installed-mods"));
  EXPECT_EQ(Tree(env.game), before);
  ASSERT_FALSE(env.prompter.errors().empty());
  EXPECT_EQ(env.prompter.errors().back().rfind(std::string(kTextLoadFailedPutBack) + "broken.zcf", 0), 0u)
      << env.prompter.errors().back();
  EXPECT_FALSE(env.ctx.state.ConfigLoadPending);
  EXPECT_FALSE(fs::exists(env.data / kModFoldersAsideRecord));
  EXPECT_TRUE(env.ctx.log.Contains("INFO: " + PathText(env.game / "mods") + " put back as it was"));
  // Nothing of the moved folders is left beside them.
  for (const auto& entry : fs::directory_iterator(env.game)) {
    EXPECT_EQ(entry.path().filename().string().find("aside"), std::string::npos) << entry.path();
  }
  // The next ordinary install is no configuration load.
  env.Install({"12"});
  EXPECT_FALSE(env.host.Has("restore-config"));
}

TEST(SavedConfig, LastUsedSnapshotIsLoadedBackFromItsOwnFolder) {
  ConfigEnv env;
  env.Install({"10", "12"});
  ASSERT_EQ(SaveLastUsedConfig(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.lastUsedSaveResult && env.host.lastUsedSaveResult->ok());
  EXPECT_EQ(test::ReadFileBytes(env.data / "lastinstalledconfig.zel"), "10\r\n12\r\n");
  EXPECT_EQ(Tree(env.data / "configs" / "lastused" / "mods" / "configs"), Tree(env.game / "mods" / "configs"));
  EXPECT_TRUE(env.ctx.log.Contains("INFO: Save last used Config File...OK"));
  EXPECT_TRUE(env.host.Has("close-main"));

  WriteFileBytes(env.game / "mods" / "configs" / "tool" / "cfg.json", "changed");
  env.prompter.Answer({true});
  ASSERT_EQ(LoadLastUsedConfig(env.ctx, env.host), ConfigCommand::Started);
  ASSERT_TRUE(env.host.configLoadResult->ok());
  EXPECT_EQ(test::ReadFileBytes(env.game / "mods" / "configs" / "tool" / "cfg.json"), "my tool");
  EXPECT_EQ(env.prompter.informs().back(), "Config loaded: lastinstalledconfig.zel");
  EXPECT_TRUE(env.ctx.log.Contains("INFO: Load last used config File... OK"));
}

TEST(SavedConfig, NoLastUsedConfigurationIsToldAndNothingStarts) {
  ConfigEnv env;
  EXPECT_EQ(LoadLastUsedConfig(env.ctx, env.host), ConfigCommand::Cancelled);
  EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"No \"last used Config File\" found"});
  EXPECT_EQ(env.ctx.log.Lines(), std::vector<std::string>{"INFO: No \"last used Config File\" found"});
  EXPECT_EQ(env.ui.events(), (std::vector<std::string>{"main:off", "main:on"}));
}

// Hostile configuration files and companion folders: nothing outside the
// game and data folders changes, and the game's own files stay.
TEST(SavedConfigSafety, HostileFilesReachNothingOutsideTheirFolders) {
  ConfigEnv env;
  WriteFileBytes(env.game / "WorldOfTanks.exe", "MZ game");
  WriteFileBytes(env.tmp / "outside" / "sentinel.txt", "sentinel");
  const auto outside = Tree(env.tmp / "outside");

  // .zcf lines: "../1", "abc", an empty line and a repeated id.
  WriteFileBytes(env.tmp / "hostile.zcf", Lines({"../1", "abc", "", "10", "10", "12"}));
  auto ids = ReadConfigIds(env.ctx, env.tmp / "hostile.zcf");
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(ids.value(), (std::vector<std::string>{"10", "12"}));
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Mod id refused: ../1"));
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Mod id refused: abc"));

  // A companion folder whose saved record leaves the game folder, for a mod
  // whose option file names an option "WorldOfTanks.exe".
  const fs::path pallax = env.data / "configs" / "hostile.zcf" / "res_mods" / "configs" / "Pallax";
  WriteFileBytes(pallax / "12.inf", Lines({"..\\..\\..\\..\\outside\\x", kSmall}));
  WriteFileBytes(pallax / "x", "escaped");
  WriteFileBytes(pallax / "small.cfg", "saved small");
  WriteFileBytes(pallax / "abc.inf", Lines({"res_mods\\abc.txt"}));
  WriteFileBytes(env.data / "Files" / "12.opt2",
                 Lines(test::Opt2Lines("1", {{"WorldOfTanks.exe", kSmall}, {"Big", kBig}}, "DIFFERENT")));
  WriteFileBytes(env.GamePath(kSmall), "package small");
  ASSERT_TRUE(RestoreConfiguration(env.ctx, env.game, "hostile.zcf").ok());
  EXPECT_EQ(test::ReadFileBytes(env.game / "WorldOfTanks.exe"), "MZ game");
  EXPECT_EQ(test::ReadFileBytes(env.GamePath(kSmall)), "saved small");
  EXPECT_EQ(Tree(env.tmp / "outside"), outside);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Mod id refused: abc"));
  EXPECT_TRUE(env.ctx.log.Contains(
      "ERROR: Path refused: ..\\..\\..\\..\\outside\\x (Refused path \"..\\..\\..\\..\\outside\\x\": \"..\" component)"));

  // The configuration name is a folder below DataDir\configs only.
  EXPECT_FALSE(RestoreConfiguration(env.ctx, env.game, "..\\..\\outside").ok());
  EXPECT_FALSE(SnapshotConfigFolders(env.data, env.game, "..\\..\\outside", {}).ok());

  // The game's mods folder is a link to a folder outside: the restore of
  // mods\configs is refused and nothing is written through the link.
  fs::create_directories(env.data / "configs" / "linked.zcf" / "mods" / "configs");
  WriteFileBytes(env.data / "configs" / "linked.zcf" / "mods" / "configs" / "c.json", "through the link");
  fs::remove_all(env.game / "mods");
  fs::create_directory_symlink(env.tmp / "outside", env.game / "mods");
  EXPECT_FALSE(RestoreConfiguration(env.ctx, env.game, "linked.zcf").ok());
  EXPECT_EQ(Tree(env.tmp / "outside"), outside);
  // Saving reads no configs folder through it either.
  EXPECT_FALSE(SnapshotConfigFolders(env.data, env.game, "linked2.zcf", {}).ok());
  // A load answered Yes removes the link, never what it points to.
  env.prompter.Answer({true});
  WriteFileBytes(env.tmp / "one.zcf", Lines({"10"}));
  env.host.loadFile = env.tmp / "one.zcf";
  ASSERT_EQ(LoadConfigFromFile(env.ctx, env.host), ConfigCommand::Started);
  EXPECT_TRUE(env.host.configLoadResult->ok());
  EXPECT_FALSE(fs::is_symlink(env.game / "mods"));
  EXPECT_EQ(Tree(env.tmp / "outside"), outside);
}

}  // namespace
}  // namespace pallax
