#include "catalogue/mod_update.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/consistency_scan.h"
#include "catalogue_test_env.h"
#include "core/paths.h"
#include "install/mod_reset.h"

namespace pallax {
namespace {

using test::CatalogueEnv;
using test::InstallLocally;
using test::Lines;
using test::ModFiles;
using test::ModLineText;
using test::Native;
using test::PublishMod;
using test::ReadFileBytes;
using test::ServerCommands;
using test::WriteFileBytes;
using LineTexts = std::vector<std::string>;

const ModFiles kV1{{"res_mods\\0.9.20.0\\icons\\a.png", "A v1"}, {"res_mods\\0.9.20.0\\icons\\old.png", "only in v1"}};
const ModFiles kV2{{"res_mods\\0.9.20.0\\icons\\a.png", "A v2"}, {"mods\\0.9.20.0\\new.wotmod", "new in v2"}};
const LineTexts kFinished{"INFO: Mod update Finish", "INFO: Search for new Mods", "INFO: Search for new Mods Finish"};

struct UpdateEnv : CatalogueEnv {
  explicit UpdateEnv(bool uiThread = false) : CatalogueEnv(/*serverLog=*/true, uiThread) {}

  // The lists as the start-up leaves them: the server list downloaded, the
  // local list loaded from DataDir.
  void Lists(const LineTexts& local, const LineTexts& server, const char* localName = "Modlist_Local.txt") {
    ctx.state.LocalModList = LineList(local);
    ctx.state.ServerModList = LineList(server);
    WriteFileBytes(data / localName, Lines(local));
  }
  Status Run() { return ModUpdate(ctx, host, ModResetSteps()); }
  LineTexts Retrieved() const { return ServerCommands(server, "RETR"); }
  bool InGame(const std::string& rel) const { return fs::exists(Native(game, rel)); }
  std::string GameText(const std::string& rel) const { return ReadFileBytes(Native(game, rel)); }
  // Line 4 of the mirror's description record: the version the mirror holds.
  std::string MirrorVersion(const std::string& id) const {
    LineList info;
    if (!info.Load(data / "INF_INFO" / (id + ".inf")).ok() || info.size() < 5) return "";
    return info[4];
  }
  fs::path scratch() const { return tmp / "scratch"; }
};

// The end state of an update that ran to its end.
void ExpectFinished(const UpdateEnv& env, const LineTexts& serverList, const std::string& what) {
  EXPECT_EQ(env.host.status(), kBuiltinUpToDateText) << what;
  EXPECT_EQ(env.host.statusColour(), (Rgb{190, 218, 252})) << what;
  EXPECT_EQ(env.ctx.state.LocalModList.lines(), serverList) << what;
  EXPECT_EQ(ReadFileBytes(env.data / "Modlist_Local.txt"), Lines(serverList)) << what;
  const LineTexts tail{"progress-full", "start:on", "worker:xvmback", "install:on", "config:on"};
  auto events = env.host.events();
  ASSERT_GE(events.size(), tail.size()) << what;
  EXPECT_EQ(LineTexts(events.end() - tail.size(), events.end()), tail) << what;
}

TEST(ModUpdate, IdenticalListsTransferNothing) {
  UpdateEnv env;
  const LineTexts list{
      ModLineText("Installed", "1", "Icons", "v1"),
      ModLineText("In mirror", "2", "Icons", "v1"),
      ModLineText("Optional installed", "3", "Sights", "v1", true),
      ModLineText("Not fetched", "4", "Sights", "v1"),
  };
  for (const char* id : {"1", "2", "3", "4"}) PublishMod(env.server, env.scratch(), id, kV1, "v1");
  InstallLocally(env.data, env.game, env.scratch(), "1", kV1, "v1");
  InstallLocally(env.data, env.game, env.scratch(), "2", kV1, "v1", /*installed=*/false);
  InstallLocally(env.data, env.game, env.scratch(), "3", kV1, "v1");
  env.Lists(list, list);

  ASSERT_TRUE(env.Run().ok());
  EXPECT_TRUE(env.Retrieved().empty());
  EXPECT_EQ(env.ctx.log.Lines(), kFinished);
  for (const char* id : {"1", "3"}) EXPECT_TRUE(fs::exists(env.data / "INF_ACTIVE" / (std::string(id) + ".inf")));
  EXPECT_EQ(env.GameText("res_mods\\0.9.20.0\\icons\\a.png"), "A v1");
  EXPECT_FALSE(fs::exists(env.data / "ZIP" / "4.zip"));
  // One step per local line and one for the installed, unchanged optional mod.
  const std::vector<std::pair<int, int>> progress{{0, 100}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}};
  EXPECT_EQ(env.host.progress(), progress);
  ExpectFinished(env, list, "identical");
}

TEST(ModUpdate, IdenticalListsStillLeaveALocalListFileBehind) {
  // The local list file went away after the start-up read it: the update
  // writes it again, though the lists are the same.
  UpdateEnv env;
  const LineTexts list{ModLineText("In mirror", "2", "Icons", "v1")};
  PublishMod(env.server, env.scratch(), "2", kV1, "v1");
  InstallLocally(env.data, env.game, env.scratch(), "2", kV1, "v1", /*installed=*/false);
  env.Lists(list, list);
  fs::remove(env.data / "Modlist_Local.txt");

  ASSERT_TRUE(env.Run().ok());
  ExpectFinished(env, list, "local list file gone");
}

TEST(ModUpdate, PreDownloadFetchesOnlyMissingNormalMods) {
  UpdateEnv env;
  const LineTexts list{
      ModLineText("In mirror", "2", "Icons", "v1"),
      ModLineText("Optional", "3", "Sights", "v1", true),
      ModLineText("Missing", "4", "Sights", "v1"),
      ModLineText("Not on server", "5", "Sights", "v1"),
  };
  PublishMod(env.server, env.scratch(), "2", kV1, "v1");
  PublishMod(env.server, env.scratch(), "3", kV1, "v1");
  PublishMod(env.server, env.scratch(), "4", kV1, "v1", {0, 2});  // each picture is tested on its own
  InstallLocally(env.data, env.game, env.scratch(), "2", kV1, "v1", false);
  env.Lists(list, list);
  env.host.predownloadMods = true;

  ASSERT_TRUE(env.Run().ok());
  EXPECT_EQ(env.Retrieved(), (LineTexts{"4.zip", "4-0.jpg", "4-2.jpg"}));
  EXPECT_EQ(env.MirrorVersion("4"), "v1");  // extracted
  EXPECT_TRUE(fs::exists(env.data / "Files" / "4" / "res_mods" / "0.9.20.0" / "icons" / "a.png"));
  EXPECT_FALSE(env.InGame("res_mods\\0.9.20.0\\icons\\a.png"));
  EXPECT_EQ(env.ctx.log.Lines(), kFinished);
  // Four steps in phase 1, then one per line of the new list.
  const std::vector<std::pair<int, int>> progress{{0, 100}, {1, 8}, {2, 8}, {3, 8}, {4, 8},
                                                  {5, 8},   {6, 8}, {7, 8}, {8, 8}};
  EXPECT_EQ(env.host.progress(), progress);
  ExpectFinished(env, list, "pre-download");
}

TEST(ModUpdate, ChangedAndVanishedMods) {
  struct Case {
    const char* what;
    bool optional;
    bool inMirror;
    bool installed;
    std::optional<std::string> serverVersion;  // nullopt: gone from the server
    LineTexts retrieved;
    std::string gameA;        // content of a.png in the game, "" when absent
    bool gameOld;             // the file only v1 has is still in the game
    bool gameNew;             // the file only v2 has is in the game
    std::string mirror;       // version in the mirror, "" when purged
    bool markerAfterScan;     // installed again after the next consistency scan
    bool removedLine;         // "INFO: Mod removed: Icons"
  };
  const LineTexts fetched{"5.zip", "5-0.jpg", "5-1.jpg", "5-2.jpg"};
  const Case cases[] = {
      {"normal, installed, changed", false, true, true, "v2", fetched, "A v2", false, true, "v2", true, false},
      {"normal, not installed, changed", false, true, false, "v2", fetched, "", false, false, "v2", false, false},
      {"normal, not in the mirror, changed", false, false, false, "v2", fetched, "", false, false, "v2", false,
       false},
      {"optional, installed, changed", true, true, true, "v2", fetched, "A v2", false, true, "v2", true, false},
      {"optional, not installed, changed", true, true, false, "v2", {}, "", false, false, "", false, false},
      {"optional, not installed, unchanged", true, true, false, "v1", {}, "", false, false, "v1", false, false},
      {"optional, installed, gone from the server", true, true, true, std::nullopt, {}, "A v1", true, false, "v1",
       true, false},
      {"normal, installed, gone from the server", false, true, true, std::nullopt, {}, "", false, false, "", false,
       true},
      {"normal, in the mirror, gone from the server", false, true, false, std::nullopt, {}, "", false, false, "",
       false, true},
  };
  for (const auto& c : cases) {
    UpdateEnv env;
    const std::string other = ModLineText("Other", "99", "Misc", "v1");
    LineTexts local{ModLineText("Icons", "5", "Icons", "v1", c.optional), other};
    LineTexts server{other};
    if (c.serverVersion) server.insert(server.begin(), ModLineText("Icons", "5", "Icons", *c.serverVersion, c.optional));
    const std::string published = c.serverVersion.value_or("v2");
    PublishMod(env.server, env.scratch(), "5", published == "v1" ? kV1 : kV2, published);
    if (c.inMirror) InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1", c.installed);
    env.Lists(local, server);

    ASSERT_TRUE(env.Run().ok()) << c.what;
    EXPECT_EQ(env.Retrieved(), c.retrieved) << c.what;
    EXPECT_EQ(env.InGame("res_mods\\0.9.20.0\\icons\\a.png") ? env.GameText("res_mods\\0.9.20.0\\icons\\a.png") : "",
              c.gameA)
        << c.what;
    EXPECT_EQ(env.InGame("res_mods\\0.9.20.0\\icons\\old.png"), c.gameOld) << c.what;
    EXPECT_EQ(env.InGame("mods\\0.9.20.0\\new.wotmod"), c.gameNew) << c.what;
    EXPECT_EQ(env.MirrorVersion("5"), c.mirror) << c.what;
    EXPECT_EQ(fs::exists(env.data / "ZIP" / "5.zip"), !c.mirror.empty()) << c.what;
    EXPECT_EQ(fs::exists(env.data / "Files" / "5"), !c.mirror.empty()) << c.what;
    EXPECT_EQ(fs::exists(env.data / "INF_FILES" / "5.inf"), !c.mirror.empty()) << c.what;
    if (c.retrieved.empty() && c.inMirror) {
      // Pictures are never purged by the update.
      EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "5-0.jpg"), "old picture") << c.what;
    }
    if (!c.retrieved.empty()) {
      EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "5-1.jpg"), "jpeg 5 v2") << c.what;
    }
    LineTexts log = kFinished;
    if (c.removedLine) log.insert(log.begin(), "INFO: Mod removed: Icons");
    EXPECT_EQ(env.ctx.log.Lines(), log) << c.what;
    ExpectFinished(env, server, c.what);

    ASSERT_TRUE(ScanWotDir(env.ctx, env.host).ok()) << c.what;
    EXPECT_EQ(fs::exists(env.data / "INF_ACTIVE" / "5.inf"), c.markerAfterScan) << c.what;
  }
}

TEST(ModUpdate, AMissingSecondPictureSkipsTheThird) {
  UpdateEnv env;
  PublishMod(env.server, env.scratch(), "5", kV2, "v2", {0, 2});
  InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1", false);
  env.Lists({ModLineText("Icons", "5", "Icons", "v1")}, {ModLineText("Icons", "5", "Icons", "v2")});

  ASSERT_TRUE(env.Run().ok());
  EXPECT_EQ(env.Retrieved(), (LineTexts{"5.zip", "5-0.jpg"}));
  const LineTexts sized = ServerCommands(env.server, "SIZE");
  EXPECT_EQ(std::count(sized.begin(), sized.end(), "5-1.jpg"), 1);
  EXPECT_EQ(std::count(sized.begin(), sized.end(), "5-2.jpg"), 0);
  EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "5-0.jpg"), "jpeg 5 v2");
  EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "5-2.jpg"), "old picture");
}

TEST(ModUpdate, AnEmptyServerListRemovesEveryMod) {
  UpdateEnv env;
  InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1");
  InstallLocally(env.data, env.game, env.scratch(), "6",
                 {{"res_mods\\0.9.20.0\\six.txt", "6"}}, "v1");
  env.Lists({ModLineText("Icons", "5", "Icons", "v1"), ModLineText("Six", "6", "Misc", "v1", true)}, {});

  ASSERT_TRUE(env.Run().ok());
  EXPECT_TRUE(env.Retrieved().empty());
  LineTexts log{"INFO: Mod removed: Icons", "INFO: Mod removed: Six"};
  log.insert(log.end(), kFinished.begin(), kFinished.end());
  EXPECT_EQ(env.ctx.log.Lines(), log);
  for (const char* rel : {"res_mods\\0.9.20.0\\icons\\a.png", "res_mods\\0.9.20.0\\six.txt"}) {
    EXPECT_FALSE(env.InGame(rel)) << rel;
  }
  EXPECT_TRUE(fs::is_directory(env.game / "res_mods" / "0.9.20.0" / "icons"));  // emptied folders stay
  for (const char* id : {"5", "6"}) {
    EXPECT_FALSE(fs::exists(env.data / "ZIP" / (std::string(id) + ".zip"))) << id;
    EXPECT_FALSE(fs::exists(env.data / "INF_ACTIVE" / (std::string(id) + ".inf"))) << id;
  }
  ExpectFinished(env, {}, "empty server list");
}

TEST(ModUpdate, AShortLineIsLoggedAndSkipped) {
  UpdateEnv env;
  const std::string shortLine = ",7,Icons,v1,Optional=NEIN";  // empty display name: four fields
  PublishMod(env.server, env.scratch(), "5", kV2, "v2");
  InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1", false);
  InstallLocally(env.data, env.game, env.scratch(), "7", kV1, "v1", false);
  const LineTexts server{shortLine, ModLineText("Icons", "5", "Icons", "v2")};
  env.Lists({shortLine, ModLineText("Icons", "5", "Icons", "v1")}, server);

  ASSERT_TRUE(env.Run().ok());
  LineTexts log{"ERROR: Mod list line skipped: " + shortLine};
  log.insert(log.end(), kFinished.begin(), kFinished.end());
  EXPECT_EQ(env.ctx.log.Lines(), log);
  EXPECT_EQ(env.MirrorVersion("5"), "v2");
  EXPECT_TRUE(fs::exists(env.data / "ZIP" / "7.zip"));  // neither compared nor removed
  ExpectFinished(env, server, "short line");
}

TEST(ModUpdate, HostileIdsRecordLinesAndArchivesAreRefused) {
  UpdateEnv env;
  // Files an escaping id or record line would reach.
  WriteFileBytes(env.tmp / "victim.zip", "victim");
  WriteFileBytes(env.tmp / "victim.inf", "victim");
  WriteFileBytes(env.tmp / "outside.txt", "outside");

  const std::string evilId = ModLineText("Evil", "..\\..\\victim", "Icons", "v1");
  const std::string evilServerId = ModLineText("Evil2", "../x", "Icons", "v1");
  // An installed mod whose file list leaves the game folder, gone from the server.
  InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1");
  {
    LineList record;
    ASSERT_TRUE(record.Load(env.data / "INF_FILES" / "5.inf").ok());
    record.Add("..\\outside.txt");
    ASSERT_TRUE(record.Save(env.data / "INF_FILES" / "5.inf").ok());
  }
  // A changed mod whose new archive tries to write outside DataDir.
  InstallLocally(env.data, env.game, env.scratch(), "6", kV1, "v1", false);
  {
    const fs::path payload = env.scratch() / "payload";
    WriteFileBytes(payload, "escaped");
    ASSERT_TRUE(platform::CreateArchive(env.server.path("6.zip"), {{"INF_INFO\\6.inf", payload},
                                                                    {"..\\..\\escaped.txt", payload}})
                    .ok());
  }
  const LineTexts server{evilServerId, ModLineText("Six", "6", "Icons", "v2")};
  env.Lists({evilId, ModLineText("Icons", "5", "Icons", "v1"), ModLineText("Six", "6", "Icons", "v1")}, server);

  ASSERT_TRUE(env.Run().ok());
  EXPECT_EQ(ReadFileBytes(env.tmp / "victim.zip"), "victim");
  EXPECT_EQ(ReadFileBytes(env.tmp / "victim.inf"), "victim");
  EXPECT_EQ(ReadFileBytes(env.tmp / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(env.tmp / "escaped.txt"));
  EXPECT_FALSE(fs::exists(env.tmp.path().parent_path() / "escaped.txt"));
  EXPECT_FALSE(env.InGame("res_mods\\0.9.20.0\\icons\\a.png"));  // the rest of mod 5 left the game

  const LineTexts log = env.ctx.log.Lines();
  auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
  EXPECT_EQ(count("ERROR: Mod id refused: ../x"), 1);
  EXPECT_EQ(count("ERROR: Mod id refused: ..\\..\\victim"), 1);
  EXPECT_EQ(count("ERROR: Extract FileSix: Refused archive entry \"..\\..\\escaped.txt\": a \"..\" component"), 1);
  EXPECT_EQ(count("INFO: Mod removed: Icons"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("ERROR: Path refused: ..\\outside.txt", 0) == 0; }),
            1);
  EXPECT_EQ(count("INFO: Mod removed: Evil"), 0);
  ExpectFinished(env, server, "hostile");
}

// A file list record may name any file of the game. Refreshing or removing
// a mod takes away only the files the installed mod put there from its
// package; a mod that was only fetched ahead has nothing in the game.
TEST(ModUpdate, RefreshAndRemovalTakeOnlyTheModsOwnFiles) {
  struct Case {
    const char* what;
    bool installed;
    std::optional<std::string> serverVersion;                // nullopt: gone from the server
    std::map<std::string, std::optional<std::string>> game;  // changed game files: new content, nullopt = gone
  };
  const std::string a = "res_mods/0.9.20.0/icons/a.png", old = "res_mods/0.9.20.0/icons/old.png";
  const std::string fresh = "mods/0.9.20.0/new.wotmod";
  const Case cases[] = {
      {"installed, changed", true, "v2", {{a, "A v2"}, {old, std::nullopt}, {fresh, "new in v2"}}},
      {"fetched ahead, never installed, changed", false, "v2", {}},
      {"installed, gone from the server", true, std::nullopt, {{a, std::nullopt}, {old, std::nullopt}}},
      {"fetched ahead, never installed, gone from the server", false, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    UpdateEnv env;
    // Mod 6 is installed and stays; the game has its own files.
    InstallLocally(env.data, env.game, env.scratch(), "6", {{"res_mods\\0.9.20.0\\six.txt", "6"}}, "v1");
    WriteFileBytes(env.game / "WorldOfTanks.exe", "the game");
    WriteFileBytes(env.game / "python.log", "the log");
    // Mod 5 v1, with a record that names those files too.
    InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1", c.installed);
    if (!c.installed) {
      // Files of the same names the user put there himself.
      for (const auto& [rel, content] : kV1) WriteFileBytes(Native(env.game, rel), "the user's own " + rel);
    }
    WriteFileBytes(env.data / "INF_FILES" / "5.inf",
                   ReadFileBytes(env.data / "INF_FILES" / "5.inf") +
                       Lines({"WorldOfTanks.exe", "python.log", "res_mods\\0.9.20.0\\six.txt"}));
    if (c.installed) {
      fs::copy_file(env.data / "INF_FILES" / "5.inf", env.data / "INF_ACTIVE" / "5.inf",
                    fs::copy_options::overwrite_existing);
    }
    PublishMod(env.server, env.scratch(), "5", kV2, "v2");
    const std::string six = ModLineText("Six", "6", "Misc", "v1");
    LineTexts server{six};
    if (c.serverVersion) server.insert(server.begin(), ModLineText("Icons", "5", "Icons", *c.serverVersion));
    env.Lists({ModLineText("Icons", "5", "Icons", "v1"), six}, server);
    auto expected = test::Tree(env.game);
    for (const auto& [rel, content] : c.game) {
      if (content) {
        expected[rel] = *content;
      } else {
        expected.erase(rel);
      }
    }
    if (c.game.count(fresh)) expected["mods/0.9.20.0/"] = "";

    ASSERT_TRUE(env.Run().ok()) << c.what;
    EXPECT_EQ(test::Tree(env.game), expected) << c.what << "\n" << ::testing::PrintToString(env.ctx.log.Lines());
    EXPECT_TRUE(fs::exists(env.data / "INF_ACTIVE" / "6.inf")) << c.what;
  }
}

TEST(ModUpdate, FailedTransfersAreLoggedAndTheUpdateGoesOn) {
  UpdateEnv env;
  // Mod 5 changed but its archive is missing on the server; mod 6 is fine.
  PublishMod(env.server, env.scratch(), "6", kV2, "v2", {});
  InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1", false);
  InstallLocally(env.data, env.game, env.scratch(), "6", kV1, "v1", false);
  const LineTexts server{ModLineText("Five", "5", "Icons", "v2"), ModLineText("Six", "6", "Icons", "v2")};
  env.Lists({ModLineText("Five", "5", "Icons", "v1"), ModLineText("Six", "6", "Icons", "v1")}, server);

  ASSERT_TRUE(env.Run().ok());
  // Each line gives the reason.
  LineTexts log{"ERROR: Download FileFive: The server replied: 550 No such file or directory.",
                "ERROR: Extract FileFive: the archive is missing"};
  log.insert(log.end(), kFinished.begin(), kFinished.end());
  EXPECT_EQ(env.ctx.log.Lines(), log);
  EXPECT_EQ(env.MirrorVersion("6"), "v2");
  // No step for the failed download: 1 (Five), 2 (Six), 3 (Six's archive).
  const std::vector<std::pair<int, int>> progress{{0, 100}, {1, 4}, {2, 4}, {3, 4}};
  EXPECT_EQ(env.host.progress(), progress);
  ExpectFinished(env, server, "failed transfer");
}

TEST(ModUpdate, ProgressFollowsTheListOfTheMoment) {
  UpdateEnv env;
  PublishMod(env.server, env.scratch(), "5", kV2, "v2");
  PublishMod(env.server, env.scratch(), "6", kV1, "v1");
  PublishMod(env.server, env.scratch(), "7", kV1, "v1");
  InstallLocally(env.data, env.game, env.scratch(), "6", kV1, "v1", false);
  const LineTexts server{ModLineText("Five", "5", "Icons", "v2"), ModLineText("Six", "6", "Icons", "v1"),
                     ModLineText("Seven", "7", "Icons", "v1")};
  env.Lists({ModLineText("Five", "5", "Icons", "v1"), ModLineText("Six", "6", "Icons", "v1")}, server);
  env.host.predownloadMods = true;
  env.ctx.state.UpToDateText = "Datenbank ist aktuell";

  ASSERT_TRUE(env.Run().ok());
  // Phase 1 against two old lines (maximum 4), SearchNewMods against three new ones (maximum 6).
  const std::vector<std::pair<int, int>> progress{{0, 100}, {1, 4}, {2, 4}, {3, 4}, {4, 6}, {5, 6}, {6, 6}};
  EXPECT_EQ(env.host.progress(), progress);
  EXPECT_EQ(env.host.progressNow(), std::make_pair(6, 6));
  EXPECT_EQ(env.Retrieved(), (LineTexts{"5.zip", "5-0.jpg", "5-1.jpg", "5-2.jpg", "7.zip", "7-0.jpg", "7-1.jpg",
                                    "7-2.jpg"}));
  EXPECT_EQ(env.host.status(), "Datenbank ist aktuell");
}

// Temporary files left in the mirror folders the update writes.
LineTexts TemporaryFilesIn(const fs::path& data) {
  LineTexts found;
  for (const char* sub : {"ZIP", "IMG"}) {
    for (const auto& entry : fs::directory_iterator(data / sub)) {
      const std::string name = entry.path().filename().string();
      if (IsTemporaryFileName(name)) found.push_back(std::string(sub) + "/" + name);
    }
  }
  return found;
}

// Many changed mods in a row, with every kind of failure between them: each
// mod is fetched while the one before is unpacked, and the log lines, the
// progress steps and the transfers still come in the order of the steps.
TEST(ModUpdate, ManyChangedModsKeepTheOrderOfLogProgressAndTransfers) {
  for (const bool uiThread : {false, true}) {
    SCOPED_TRACE(uiThread ? "with a user-interface thread" : "inline");
    UpdateEnv env(uiThread);
    const LineTexts local{
        ModLineText("Eleven", "11", "Icons", "v1"),            // installed, changed
        ModLineText("Twelve", "12", "Icons", "v1"),            // changed, no archive on the server
        ModLineText("Thirteen", "13", "Icons", "v1"),          // unchanged
        ModLineText("Fourteen", "14", "Icons", "v1"),          // changed, damaged archive
        ModLineText("Fifteen", "15", "Sights", "v1", true),    // optional, installed, changed, no second picture
        ModLineText("Sixteen", "16", "Sights", "v1", true),    // optional, installed, unchanged
        ModLineText("Seventeen", "17", "Icons", "v1"),         // two server lines, both changed
        ModLineText("Eighteen", "18", "Icons", "v1"),          // installed, changed, no pictures
    };
    const LineTexts server{
        ModLineText("Eleven", "11", "Icons", "v2"),          ModLineText("Twelve", "12", "Icons", "v2"),
        ModLineText("Thirteen", "13", "Icons", "v1"),        ModLineText("Fourteen", "14", "Icons", "v2"),
        ModLineText("Fifteen", "15", "Sights", "v2", true),  ModLineText("Sixteen", "16", "Sights", "v1", true),
        ModLineText("Seventeen", "17", "Icons", "v2"),       ModLineText("Seventeen", "17", "Icons", "v3"),
        ModLineText("Eighteen", "18", "Icons", "v2"),
    };
    auto files = [](const std::string& id, const std::string& v) {
      return ModFiles{{"res_mods\\0.9.20.0\\m" + id + "\\a.txt", id + " " + v}};
    };
    PublishMod(env.server, env.scratch(), "11", files("11", "v2"), "v2");
    PublishMod(env.server, env.scratch(), "13", files("13", "v1"), "v1");
    env.server.WriteFile("14.zip", "not a zip archive");
    env.server.WriteFile("14-0.jpg", "jpeg 14 v2");
    PublishMod(env.server, env.scratch(), "15", files("15", "v2"), "v2", {0, 2});
    PublishMod(env.server, env.scratch(), "16", files("16", "v1"), "v1");
    PublishMod(env.server, env.scratch(), "17", files("17", "v3"), "v3", {1});
    PublishMod(env.server, env.scratch(), "18", files("18", "v2"), "v2", {});
    for (const char* id : {"11", "15", "16", "18"}) InstallLocally(env.data, env.game, env.scratch(), id, files(id, "v1"), "v1");
    for (const char* id : {"12", "13", "14", "17"}) {
      InstallLocally(env.data, env.game, env.scratch(), id, files(id, "v1"), "v1", false);
    }
    env.Lists(local, server);

    ASSERT_TRUE(env.Run().ok());
    env.host.JoinWorkers();
    const LineTexts log = env.ctx.log.Lines();
    ASSERT_EQ(log.size(), 6u) << testing::PrintToString(log);
    EXPECT_EQ(log[0], "ERROR: Download FileTwelve: The server replied: 550 No such file or directory.");
    EXPECT_EQ(log[1], "ERROR: Extract FileTwelve: the archive is missing");
    EXPECT_EQ(log[2].rfind("ERROR: Extract FileFourteen: ", 0), 0u) << log[2];
    EXPECT_EQ(LineTexts(log.begin() + 3, log.end()), kFinished);
    // A step per old line, per fetched archive and for the installed, unchanged optional mod.
    const std::vector<std::pair<int, int>> progress{
        {0, 100}, {1, 16},  {2, 16},  {3, 16},  {4, 16},  {5, 16},  {6, 16},  {7, 16},
        {8, 16},  {9, 16},  {10, 16}, {11, 16}, {12, 16}, {13, 16}, {14, 16}, {15, 16}};
    const auto phase1 = env.host.progress();
    ASSERT_GE(phase1.size(), progress.size());
    EXPECT_EQ(decltype(progress)(phase1.begin(), phase1.begin() + static_cast<long>(progress.size())), progress);
    LineTexts retrieved = env.Retrieved();
    std::erase(retrieved, "12.zip");  // refused by the server
    EXPECT_EQ(retrieved, (LineTexts{"11.zip", "11-0.jpg", "11-1.jpg", "11-2.jpg", "14.zip", "14-0.jpg", "15.zip",
                                    "15-0.jpg", "17.zip", "17-1.jpg", "17.zip", "17-1.jpg", "18.zip"}));

    for (const char* id : {"11", "15", "18"}) {
      EXPECT_EQ(env.GameText(std::string("res_mods\\0.9.20.0\\m") + id + "\\a.txt"), std::string(id) + " v2") << id;
    }
    EXPECT_EQ(env.MirrorVersion("11"), "v2");
    EXPECT_EQ(env.MirrorVersion("13"), "v1");
    EXPECT_EQ(env.MirrorVersion("17"), "v3");
    EXPECT_FALSE(fs::exists(env.data / "ZIP" / "12.zip"));
    EXPECT_FALSE(fs::exists(env.data / "ZIP" / "14.zip"));
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "11-2.jpg"), "jpeg 11 v2");
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "14-0.jpg"), "jpeg 14 v2");
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "15-2.jpg"), "old picture");  // no second picture, no third
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "17-0.jpg"), "old picture");
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "17-1.jpg"), "jpeg 17 v3");
    EXPECT_EQ(TemporaryFilesIn(env.data), LineTexts{});
    if (uiThread) {
      // xvmback runs on a worker of its own: its "install:on" may come before or after "config:on".
      EXPECT_EQ(env.host.status(), kBuiltinUpToDateText);
      EXPECT_EQ(env.ctx.state.LocalModList.lines(), server);
      for (const char* e : {"progress-full", "start:on", "worker:xvmback", "install:on", "config:on"}) {
        EXPECT_TRUE(env.host.Has(e)) << e;
      }
    } else {
      ExpectFinished(env, server, "many changed mods");
    }
  }
}

// A host that asks the program to close when the progress bar reaches a position.
class ClosingHost : public test::RecordingHost {
 public:
  ClosingHost(AppContext& ctx, int at) : ctx_(ctx), at_(at) {}
  void SetDatabaseProgressPosition(int position) override {
    RecordingHost::SetDatabaseProgressPosition(position);
    if (position == at_) ctx_.RequestStop();
  }

 private:
  AppContext& ctx_;
  int at_;
};

TEST(ModUpdate, ClosingMidwayLeavesNoFetchedFilesBehind) {
  UpdateEnv env;
  LineTexts local, server;
  for (int i = 21; i <= 26; ++i) {
    const std::string id = std::to_string(i);
    PublishMod(env.server, env.scratch(), id, kV2, "v2");
    InstallLocally(env.data, env.game, env.scratch(), id, kV1, "v1", false);
    local.push_back(ModLineText("Mod " + id, id, "Icons", "v1"));
    server.push_back(ModLineText("Mod " + id, id, "Icons", "v2"));
  }
  env.Lists(local, server);
  // Position 2: the first mod's line and its archive; the next ones may be fetched already.
  ClosingHost host(env.ctx, 2);
  Status st = ModUpdate(env.ctx, host, ModResetSteps());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, kUpdateStopped);
  EXPECT_EQ(TemporaryFilesIn(env.data), LineTexts{});
  EXPECT_EQ(ReadFileBytes(env.data / "Modlist_Local.txt"), Lines(local));
  EXPECT_FALSE(host.Has("start:on"));
}

TEST(ModUpdate, AFailedConnectionEndsTheUpdate) {
  struct Case {
    const char* what;
    bool badPort;
    std::string line;
  };
  const Case cases[] = {
      {"connect", true, "ERROR: Connect to Server 3 ...ERROR!"},
      {"directory", false, "ERROR: Read Server Directory 3 ...ERROR!"},
  };
  for (const auto& c : cases) {
    UpdateEnv env;
    if (c.badPort) {
      auto p = env.server.params();
      p.port = test::UnusedLocalPort();
      env.ctx.mainConn.SetParams(p);
    } else {
      env.ctx.state.ServerDir = "/no/such/folder";
    }
    env.Lists({ModLineText("Five", "5", "Icons", "v1")}, {});
    EXPECT_FALSE(env.Run().ok()) << c.what;
    EXPECT_EQ(env.ctx.log.Lines(), LineTexts{c.line}) << c.what;
    EXPECT_TRUE(env.ui.Has("main:on")) << c.what;
    EXPECT_TRUE(env.host.status().empty()) << c.what;
    EXPECT_FALSE(env.host.Has("start:on")) << c.what;
    EXPECT_EQ(env.ctx.state.LocalModList.size(), 1u) << c.what;
  }
}

// A downloaded server list that holds lines but no mod line (an error page,
// noise) is no catalogue: the update stops before it removes anything. An
// empty list still removes every mod, and one mod line among noise is enough.
TEST(ModUpdate, AServerListWithoutAModLineRemovesNothing) {
  struct Case {
    const char* what;
    LineTexts server;
    bool stops;
  };
  const Case cases[] = {
      {"an error page", {"<html><body>", "<h1>503 Service Unavailable</h1>", "</body></html>"}, true},
      {"binary noise", {std::string("\x01\x02PK\x03\x04\xff,\xfe", 10), "garbage,more"}, true},
      {"lines with an id that is no number", {"A,x1,Icons,v1,Optional=NEIN"}, true},
      {"blank lines only: the list is empty", {"", "  "}, false},
      {"one mod line among noise", {"<html>", ModLineText("Icons", "5", "Icons", "v1")}, false},
  };
  for (const auto& c : cases) {
    UpdateEnv env;
    InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1");
    const LineTexts local{ModLineText("Icons", "5", "Icons", "v1")};
    env.Lists(local, c.server);

    const Status result = env.Run();
    EXPECT_EQ(result.ok(), !c.stops) << c.what;
    EXPECT_EQ(env.ctx.log.Contains(kServerListBroken), c.stops) << c.what;
    if (c.stops) {
      EXPECT_EQ(env.ctx.log.Lines(), LineTexts{kServerListBroken}) << c.what;
      EXPECT_EQ(env.GameText("res_mods\\0.9.20.0\\icons\\a.png"), "A v1") << c.what;
      EXPECT_TRUE(fs::exists(env.data / "ZIP" / "5.zip")) << c.what;
      EXPECT_EQ(env.ctx.state.LocalModList.lines(), local) << c.what;
      EXPECT_EQ(ReadFileBytes(env.data / "Modlist_Local.txt"), Lines(local)) << c.what;
      EXPECT_FALSE(env.host.Has("start:on")) << c.what;
    } else {
      ExpectFinished(env, c.server, c.what);
    }
  }
}

TEST(ModUpdate, WritesTheLocalListUnderItsExistingSpelling) {
  UpdateEnv env;
  const LineTexts server{ModLineText("Five", "5", "Icons", "v1")};
  env.Lists({}, server, "Modlist_LOCAL.txt");
  ASSERT_TRUE(env.Run().ok());
  EXPECT_EQ(ReadFileBytes(env.data / "Modlist_LOCAL.txt"), Lines(server));
  EXPECT_FALSE(fs::exists(env.data / "Modlist_Local.txt"));
  EXPECT_EQ(env.ctx.state.LocalModList.lines(), server);
}

TEST(ModUpdate, RunsOnWorkerThreadsStartedByTimer2) {
  UpdateEnv env(/*uiThread=*/true);
  PublishMod(env.server, env.scratch(), "5", kV2, "v2");
  InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1");
  WriteFileBytes(env.data / "XVMconfigREINSTALL" / "xvm.xc", "saved");
  const LineTexts server{ModLineText("Icons", "5", "Icons", "v2")};
  env.Lists({ModLineText("Icons", "5", "Icons", "v1")}, server);

  OnDatabaseUpdateTimer(env.ctx, env.host, ModResetSteps());
  env.host.JoinWorkers();

  EXPECT_EQ(env.ctx.log.Lines().front(), "INFO: Mod update Start");
  EXPECT_EQ(env.GameText("res_mods\\0.9.20.0\\icons\\a.png"), "A v2");
  EXPECT_EQ(ReadFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc"), "saved");
  const auto events = env.host.events();
  EXPECT_EQ(events.front(), "worker:ModUpdate");
  for (const char* e : {"start:on", "worker:xvmback", "install:on", "config:on"}) EXPECT_TRUE(env.host.Has(e)) << e;
  EXPECT_EQ(env.ctx.state.LocalModList.lines(), server);
}

}  // namespace
}  // namespace pallax
