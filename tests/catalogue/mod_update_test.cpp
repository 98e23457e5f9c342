#include "catalogue/mod_update.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <random>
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
using test::FtpTestServer;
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
  explicit UpdateEnv(FtpTestServer::Options options) : CatalogueEnv(std::move(options), false) {}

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

// A server list cut off inside its last line, or an empty one (no line at
// all: as good as no list), removes nothing: the update stops and says why,
// and the game, the mirror and the local list stay as they were. With no mod
// in the local list an empty server list is a catalogue without mods; a cut
// one is refused all the same.
TEST(ModUpdate, ACutOrEmptyServerListRemovesNothing) {
  struct Case {
    const char* what;
    std::string serverBytes;  // Modlist_Server.txt as it arrived
    bool localMods;
    const char* stopsWith;  // nullptr: the update finishes
  };
  const std::string full =
      Lines({ModLineText("Icons", "5", "Icons", "v1"), ModLineText("Six", "6", "Misc", "v1", true)});
  const Case cases[] = {
      {"cut inside the second line", full.substr(0, full.size() - 9), true, kServerListCut},
      {"cut inside the first line", full.substr(0, 7), true, kServerListCut},
      {"cut, nothing local yet", full.substr(0, full.size() - 9), false, kServerListCut},
      {"zero bytes", "", true, kServerListEmpty},
      {"one line end", "\r\n", true, kServerListBroken},
      {"zero bytes, nothing local yet", "", false, nullptr},
      {"the whole list", full, true, nullptr},
  };
  for (const auto& c : cases) {
    UpdateEnv env;
    LineTexts local;
    if (c.localMods) {
      InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1");
      InstallLocally(env.data, env.game, env.scratch(), "6", {{"res_mods\\0.9.20.0\\six.txt", "6"}}, "v1");
      local = LineList::FromBytes(full).lines();
    }
    env.Lists(local, {});
    env.ctx.state.ServerModList = LineList::FromBytes(c.serverBytes);
    const auto gameBefore = test::Tree(env.game);
    const auto dataBefore = test::Tree(env.data);

    const Status result = env.Run();
    EXPECT_EQ(result.ok(), c.stopsWith == nullptr) << c.what;
    EXPECT_EQ(test::Tree(env.game), gameBefore) << c.what;
    EXPECT_EQ(test::Tree(env.data), dataBefore) << c.what;
    EXPECT_FALSE(env.ctx.log.Contains("INFO: Mod removed: Icons")) << c.what;
    if (c.stopsWith != nullptr) {
      EXPECT_EQ(env.ctx.log.Lines(), LineTexts{c.stopsWith}) << c.what;
      EXPECT_EQ(env.ctx.state.LocalModList.lines(), local) << c.what;
      EXPECT_FALSE(env.host.Has("start:on")) << c.what;
    } else {
      ExpectFinished(env, LineList::FromBytes(c.serverBytes).lines(), c.what);
    }
  }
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
  // The refused archive leaves mod 6 at its old version and line.
  EXPECT_EQ(env.MirrorVersion("6"), "v1");
  ExpectFinished(env, {evilServerId, ModLineText("Six", "6", "Icons", "v1")}, "hostile");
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
  LineTexts log{"ERROR: Download FileFive: The server replied: 550 No such file or directory."};
  log.insert(log.end(), kFinished.begin(), kFinished.end());
  EXPECT_EQ(env.ctx.log.Lines(), log);
  EXPECT_EQ(env.MirrorVersion("5"), "v1");  // the version before stays
  EXPECT_EQ(env.MirrorVersion("6"), "v2");
  // No step for the failed download: 1 (Five), 2 (Six), 3 (Six's archive).
  const std::vector<std::pair<int, int>> progress{{0, 100}, {1, 4}, {2, 4}, {3, 4}};
  EXPECT_EQ(env.host.progress(), progress);
  // Five keeps its old line, so the next update tries again.
  ExpectFinished(env, {ModLineText("Five", "5", "Icons", "v1"), server[1]}, "failed transfer");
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

    // Twelve and Fourteen keep their old lines, so the next update tries them again.
    LineTexts adopted = server;
    adopted[1] = local[1];
    adopted[3] = local[3];

    ASSERT_TRUE(env.Run().ok());
    env.host.JoinWorkers();
    const LineTexts log = env.ctx.log.Lines();
    ASSERT_EQ(log.size(), 5u) << testing::PrintToString(log);
    EXPECT_EQ(log[0], "ERROR: Download FileTwelve: The server replied: 550 No such file or directory.");
    EXPECT_EQ(log[1].rfind("ERROR: Extract FileFourteen: ", 0), 0u) << log[1];
    EXPECT_EQ(LineTexts(log.begin() + 2, log.end()), kFinished);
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
    // The mods that could not be refreshed keep the version before.
    EXPECT_EQ(env.MirrorVersion("12"), "v1");
    EXPECT_EQ(env.MirrorVersion("14"), "v1");
    EXPECT_TRUE(fs::exists(env.data / "ZIP" / "12.zip"));
    EXPECT_TRUE(fs::exists(env.data / "ZIP" / "14.zip"));
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "11-2.jpg"), "jpeg 11 v2");
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "14-0.jpg"), "old picture");
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "15-2.jpg"), "old picture");  // no second picture, no third
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "17-0.jpg"), "old picture");
    EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "17-1.jpg"), "jpeg 17 v3");
    EXPECT_EQ(TemporaryFilesIn(env.data), LineTexts{});
    if (uiThread) {
      // xvmback runs on a worker of its own: its "install:on" may come before or after "config:on".
      EXPECT_EQ(env.host.status(), kBuiltinUpToDateText);
      EXPECT_EQ(env.ctx.state.LocalModList.lines(), adopted);
      for (const char* e : {"progress-full", "start:on", "worker:xvmback", "install:on", "config:on"}) {
        EXPECT_TRUE(env.host.Has(e)) << e;
      }
    } else {
      ExpectFinished(env, adopted, "many changed mods");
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

// A downloaded server list that holds no mod line (an error page, noise,
// blank lines) is no catalogue: the update stops before it removes anything.
// One mod line among noise is enough.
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
      {"blank lines only", {"", "  "}, true},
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

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(7);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// A small file system of its own for DataDir (needs root; nullptr without).
struct SmallDisk {
  explicit SmallDisk(const fs::path& where, const char* size) : path(where) {
    mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  bool Grow(const char* size) {
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  fs::path path;
  bool mounted = false;
};

// The refresh of an installed mod that fails at any step leaves the version
// before it whole: the game folder and the data folder are byte for byte as
// they were, and the local list keeps the mod's old line. The next update,
// with the fault gone, brings the new version.
TEST(ModUpdate, AFailedRefreshKeepsTheInstalledVersionAndTheNextUpdateBringsTheNew) {
  struct Case {
    const char* what;
    bool throttled;                         // a slow server, cut off mid-archive
    const char* smallDisk;                  // DataDir on a tmpfs of this size
    std::function<void(UpdateEnv&)> fault;  // after v2 is published
    std::function<void(UpdateEnv&)> mend;
    std::string says;  // the start of the log line that says why
  };
  const fs::path inTheWay = fs::path("mods") / "0.9.20.0" / "new.wotmod";
  const Case cases[] = {
      {"archive gone from the server", false, nullptr, [](UpdateEnv& env) { fs::remove(env.server.path("5.zip")); },
       [](UpdateEnv& env) { PublishMod(env.server, env.scratch(), "5", kV2, "v2"); },
       "ERROR: Download FileIcons: The server replied: 550"},
      {"transfer cut off mid-archive", true, nullptr,
       [](UpdateEnv& env) {
         ModFiles big = kV2;
         big["res_mods\\0.9.20.0\\icons\\big.bin"] = RandomBytes(3000000);
         PublishMod(env.server, env.scratch(), "5", big, "v2");
       },
       [](UpdateEnv& env) {
         env.server.Restart();
         PublishMod(env.server, env.scratch(), "5", kV2, "v2");
       },
       "ERROR: Download FileIcons: "},
      {"refused archive", false, nullptr,
       [](UpdateEnv& env) {
         const fs::path payload = env.scratch() / "payload";
         WriteFileBytes(payload, "x");
         ASSERT_TRUE(platform::CreateArchive(env.server.path("5.zip"),
                                             {{"Files\\5\\res_mods\\a.png", payload}, {"Settings.txt", payload}})
                         .ok());
       },
       [](UpdateEnv& env) { PublishMod(env.server, env.scratch(), "5", kV2, "v2"); },
       "ERROR: Extract FileIcons: Refused archive entry \"Settings.txt\""},
      {"damaged archive", false, nullptr, [](UpdateEnv& env) { env.server.WriteFile("5.zip", "PK\x03\x04 not a zip"); },
       [](UpdateEnv& env) { PublishMod(env.server, env.scratch(), "5", kV2, "v2"); }, "ERROR: Extract FileIcons: "},
      {"data disk full while unpacking", false, "640k",
       [](UpdateEnv& env) {
         ModFiles big = kV2;
         big["res_mods\\0.9.20.0\\icons\\big.bin"] = RandomBytes(400000);
         PublishMod(env.server, env.scratch(), "5", big, "v2");
       },
       [](UpdateEnv&) {}, "ERROR: Extract FileIcons: "},
      {"game copy fails", false, nullptr,
       [&](UpdateEnv& env) { WriteFileBytes(env.game / inTheWay / "blocker.txt", "a folder where a file goes"); },
       [&](UpdateEnv& env) { fs::remove_all(env.game / inTheWay); }, "ERROR: Update of Icons failed (Cannot copy "},
  };
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FtpTestServer::Options options;
    options.log = true;
    if (c.throttled) options.throttle = 100000;
    UpdateEnv env(options);
    std::optional<SmallDisk> disk;
    if (c.smallDisk != nullptr) {
      disk.emplace(env.data, c.smallDisk);
      if (!disk->mounted) {
        skipped.push_back(c.what);
        continue;
      }
      ASSERT_TRUE(CreateMirrorFolders(env.data).ok());
    }
    InstallLocally(env.data, env.game, env.scratch(), "5", kV1, "v1");
    PublishMod(env.server, env.scratch(), "5", kV2, "v2");
    c.fault(env);
    const LineTexts local{ModLineText("Icons", "5", "Icons", "v1")};
    const LineTexts server{ModLineText("Icons", "5", "Icons", "v2")};
    env.Lists(local, server);
    const auto gameBefore = test::Tree(env.game);
    const auto dataBefore = test::Tree(env.data);

    std::atomic<bool> updating = true;
    std::thread cutter;
    if (c.throttled) {
      // The server goes away as soon as part of the archive has arrived.
      cutter = std::thread([&] {
        while (updating) {
          for (const auto& e : fs::directory_iterator(env.data / "ZIP")) {
            std::error_code ec;
            if (e.path().filename().string().rfind(".5.zip.part-", 0) == 0 && fs::file_size(e.path(), ec) > 0) {
              env.server.Kill();
              return;
            }
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    const Status first = env.Run();
    updating = false;
    if (cutter.joinable()) cutter.join();

    ASSERT_TRUE(first.ok()) << first.error().message;
    const LineTexts log = env.ctx.log.Lines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(c.says, 0) == 0; }))
        << testing::PrintToString(log);
    EXPECT_EQ(test::Tree(env.game), gameBefore);
    EXPECT_EQ(test::Tree(env.data), dataBefore);
    EXPECT_EQ(env.ctx.state.LocalModList.lines(), local);

    c.mend(env);
    if (disk) {
      ASSERT_TRUE(disk->Grow("8m"));
    }
    const std::size_t logged = env.ctx.log.Count();
    ASSERT_TRUE(env.Run().ok());
    const LineTexts again = env.ctx.log.Lines();
    EXPECT_EQ(LineTexts(again.begin() + static_cast<std::ptrdiff_t>(logged), again.end()), kFinished);
    EXPECT_EQ(env.GameText("res_mods\\0.9.20.0\\icons\\a.png"), "A v2");
    EXPECT_EQ(env.GameText("mods\\0.9.20.0\\new.wotmod"), "new in v2");
    EXPECT_FALSE(env.InGame("res_mods\\0.9.20.0\\icons\\old.png"));
    EXPECT_EQ(env.MirrorVersion("5"), "v2");
    EXPECT_EQ(env.ctx.state.LocalModList.lines(), server);
    ASSERT_TRUE(ScanWotDir(env.ctx, env.host).ok());
    EXPECT_TRUE(fs::exists(env.data / "INF_ACTIVE" / "5.inf"));
  }
  if (!skipped.empty()) GTEST_SKIP() << "needs root for a small file system: " << testing::PrintToString(skipped);
}

}  // namespace
}  // namespace pallax
