/*
 * Drives the install run from queue to finish against a loopback FTP server, a temporary DataDir
 * and a game folder, then checks files, log lines, host events and leftover state. The tests build
 * an environment, publish a mod for DownloadQueue or unpack one into DataDir for CopyQueue, and
 * start the run through the button handler, the direct call or its thread. The flags in the
 * context state must be set before the run, because it reads and clears them. The last test
 * tampers with published archives, packages and the game folder, and compares tree snapshots from
 * before and after.
 */
#include "install/install_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "install_test_env.h"

namespace pallax {
namespace {

using test::InstallEnv;
using test::Lines;
using test::ModSpec;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The fixed seed makes the bytes the same on every run. Each 32-bit draw is cut to its low byte,
// and the result hardly compresses, so an archive entry stays about n bytes long.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

ModSpec SimpleMod(const std::string& id, const std::string& version) {
  return {.id = id,
          .files = {{"res_mods\\0.9.20.0\\gui\\m" + id + ".swf", "swf " + version},
                    {"mods\\0.9.20.0\\m" + id + ".wotmod", "wotmod " + version}}};
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
// rfind with start position 0 can match only at the beginning, so this is a prefix test that does
// not search the rest of the string.
bool AnyStartsWith(const std::vector<std::string>& v, const std::string& prefix) {
  return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Installs the mod's files into the game folder as an earlier run did.
void InstallIntoGame(const InstallEnv& env, const ModSpec& mod) {
  // Touches the game folder only. The package in DataDir comes from PutLocally, and a test that
  // needs both states must call both.
  for (const auto& [rel, content] : mod.files) WriteFileBytes(env.GamePath(rel), content);
}

TEST(InstallRun, NothingChosenDoesNothing) {
  InstallEnv env(/*serverLog=*/true);
  // The server log has to be on for commands to be countable. The count is taken after the
  // environment has connected, so only a transfer caused by the button press would change it.
  const auto commandsBefore = test::ServerCommands(env.server, "RETR").size();
  EXPECT_FALSE(PressInstallMods(env.ctx, env.host));
  EXPECT_TRUE(env.ctx.log.Lines().empty());
  EXPECT_TRUE(env.host.events().empty());
  EXPECT_TRUE(env.ui.events().empty());
  EXPECT_TRUE(env.prompter.shown().empty());
  EXPECT_EQ(test::ServerCommands(env.server, "RETR").size(), commandsBefore);
}

TEST(InstallRun, DownloadQueueModIsFetchedAndExtractedOverAnOlderArchive) {
  InstallEnv env;
  const ModSpec old = SimpleMod("7", "old");
  env.PutLocally(old);
  InstallIntoGame(env, old);
  // Uses the name of a picture that Publish puts on the server, so the later check proves that an
  // existing picture is overwritten.
  WriteFileBytes(env.DataPath("IMG/7-0.jpg"), "old picture");
  ModSpec fresh = SimpleMod("7", "new");
  // 2300 * 1024 is 2,355,200 bytes, which gives the transfer progress a real size to report. It is
  // also the third file of the mod, which the copy count below relies on.
  fresh.files["res_mods\\0.9.20.0\\big.bin"] = RandomBytes(2300 * 1024, 7);  // does not compress
  env.Publish(fresh);
  const std::string serverZip = env.server.ReadFile("7.zip");

  env.ctx.state.DownloadQueue = {"7"};
  // Set by hand and not derived from the archive. 2,400,000 bytes appear as "2 MB" in the first
  // label, and the label drops to 0 MB once the mod is done.
  env.ctx.state.DownloadSize = 2400000;
  ASSERT_TRUE(PressInstallMods(env.ctx, env.host));

  // The same content must arrive twice: in the package under DataDir and in the game folder that
  // is filled from it.
  for (const auto& [rel, content] : fresh.files) {
    EXPECT_EQ(ReadFileBytes(env.GamePath(rel)), content) << rel;
    EXPECT_EQ(ReadFileBytes(env.DataPath("Files/7/" + rel)), content) << rel;
  }
  EXPECT_EQ(ReadFileBytes(env.DataPath("ZIP/7.zip")), serverZip);
  EXPECT_EQ(ReadFileBytes(env.DataPath("IMG/7-0.jpg")), "jpeg 0 of 7");
  EXPECT_EQ(ReadFileBytes(env.DataPath("IMG/7-1.jpg")), "jpeg 1 of 7");
  // Only pictures 0 and 1 are published, so asking for a further one must not leave a file behind.
  EXPECT_FALSE(fs::exists(env.DataPath("IMG/7-2.jpg")));
  EXPECT_TRUE(fs::exists(env.DataPath("INF_ACTIVE/7.inf")));  // the consistency scan ran

  EXPECT_TRUE(env.ctx.state.DownloadQueue.empty());
  EXPECT_EQ(env.ctx.state.DownloadSize, 0);
  // The whole log is compared, so an added, lost or reordered line fails here. "INFO: 0 - 7"
  // belongs to the download; the copy queue test relies on its absence.
  EXPECT_EQ(env.ctx.log.Lines(),
            (std::vector<std::string>{"", "INFO: 0 - 7", "INFO: 17", "INFO: 27", "INFO: installed 7", "INFO: 809",
                                      "INFO: 812", "", "INFO: INSTALLING FINISHED !", ""}));
  EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"Installing finished ! Let's Play"});
  // The maximum is 1 because one mod is queued. The order matters too: the scan comes after the
  // last mod and before the finishing status.
  EXPECT_EQ(env.host.events(),
            (std::vector<std::string>{"progress:0", "progress-max:1", "status:Installing....", "progress:0",
                                      "label5:Content to Download: 2 MB", "progress:1",
                                      "label5:Content to Download: 0 MB", "scan",
                                      "status:Installing finished ! Let's Play", "progress:100",
                                      "status:Installing finished ! Let's Play"}));
  // ProgressBar1: the archive's size as maximum, the received bytes, 0 at the end.
  const auto size = static_cast<std::int64_t>(serverZip.size());
  // One maximum is expected for the whole run although two pictures are fetched as well, so only
  // the archive drives this bar.
  EXPECT_EQ(env.ui.transferMax(), std::vector<std::int64_t>{size});
  const auto positions = env.ui.transferPositions();
  ASSERT_FALSE(positions.empty());
  // The peak is searched for because the last report is the reset to 0, not the full size.
  EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), size);
  EXPECT_EQ(positions.back(), 0);
  // Files copied into the game, one report per file.
  const auto copied = env.host.copyProgress("7");
  // Two files from SimpleMod plus big.bin make three reports, the last of them (3, 3).
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied.back(), std::make_pair(std::size_t{3}, std::size_t{3}));
  EXPECT_EQ(env.ui.events().front(), "main:off");
}

TEST(InstallRun, CopyQueueModKeepsItsOptionChoicesAndIsNotFetched) {
  InstallEnv env(/*serverLog=*/true);
  ModSpec mod{.id = "40",
              .files = {{"res_mods\\x\\config.xml", "red"}},
              .opt2 = test::Opt2Lines("1", {{"Red", "res_mods\\x\\config.xml"}, {"Green", "res_mods\\x\\g.xml"},
                                            {"Blue", "res_mods\\x\\b.xml"}},
                                      "SAME"),
              .opt2Files = {{"config.xml", "red"}, {"g.xml", "green"}, {"b.xml", "blue"}}};
  env.PutLocally(mod);
  // The choice counts from zero: 0 is Red, 1 is Green and 2 is Blue. This changes the package in
  // DataDir before the run, and the run has to carry that choice into the game.
  ASSERT_TRUE(ApplyFileOptions(env.ctx, "40", FileOptionFile{LineList(*mod.opt2)}, 2, env.game));
  ModSpec onServer = mod;
  // A content that no option has, so a package wrongly fetched from the server would show up in
  // the game file.
  onServer.files["res_mods\\x\\config.xml"] = "server copy";
  env.Publish(onServer);

  env.ctx.state.CopyQueue = {"40", "41"};  // 41 was reset meanwhile: no package
  ASSERT_TRUE(DownloadAndInstallMods(env.ctx, env.host).ok());

  EXPECT_EQ(ReadFileBytes(env.GamePath("res_mods/x/config.xml")), "blue");
  const auto log = env.ctx.log.Lines();
  EXPECT_TRUE(Contains(log, "INFO: installed 40"));
  EXPECT_TRUE(Contains(log, "Mod directory missed 41"));
  // This prefix is logged for a mod taken from the download queue, so it must not appear when only
  // the copy queue is filled.
  EXPECT_FALSE(AnyStartsWith(log, "INFO: 0 - "));
  const auto fetched = test::ServerCommands(env.server, "RETR");
  EXPECT_FALSE(Contains(fetched, "40.zip"));
  EXPECT_TRUE(env.ctx.state.CopyQueue.empty());
}

// In the table an unset value means that the file does not exist, before the run for onServer and
// local, and after it for after.
TEST(InstallRun, GameModSettingsFileFollowsTheServer) {
  struct Case {
    const char* name;
    std::optional<std::string> onServer;
    std::optional<std::string> local;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"server has none: the local file moves into the backups", std::nullopt, "old settings", std::nullopt},
      {"server has one: it replaces the local file", "server settings", "old settings", "server settings"},
      {"server has one, no local file yet", "server settings", std::nullopt, "server settings"},
      {"server file is empty: counts as missing", "", "old settings", std::nullopt},
  };
  for (const auto& c : cases) {
    InstallEnv env;
    env.PutLocally(SimpleMod("9", "1"));
    // An empty string still counts as set and creates a file of zero bytes. That is what separates
    // the last case from the first, where nothing is written; both must end the same way.
    if (c.onServer) env.server.WriteFile("modsettings.dat", *c.onServer);
    const fs::path local = env.settingsFolder / "modsettings.dat";
    if (c.local) WriteFileBytes(local, *c.local);
    // A mod that needs no download is enough to start a run, so the settings file is handled even
    // when nothing is fetched from the queue.
    env.ctx.state.CopyQueue = {"9"};
    ASSERT_TRUE(DownloadAndInstallMods(env.ctx, env.host).ok()) << c.name;
    if (c.after) {
      EXPECT_EQ(ReadFileBytes(local), *c.after) << c.name;
      EXPECT_TRUE(Contains(env.ctx.log.Lines(), "INFO: 811")) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(local)) << c.name;
    }
    // A file the player had and the run took away is kept in the backups.
    std::vector<std::string> kept;
    std::error_code ec;
    // With the error code overload a missing backups folder gives an empty iteration instead of an
    // exception, which is the normal state for cases that keep nothing.
    for (const auto& e : fs::directory_iterator(env.data / "backups", ec)) kept.push_back(ReadFileBytes(e.path()));
    // A backup is expected only when the local file disappears without a replacement. In the
    // second case "server settings" overwrites "old settings" and the backups stay empty.
    if (c.local && !c.after) {
      ASSERT_EQ(kept, std::vector<std::string>{*c.local}) << c.name;
      const auto log = env.ctx.log.Lines();
      // Only the start of the message is compared; the rest of the backup's file name is left
      // open.
      const std::string said = "INFO: The server has no modsettings.dat: the game's copy moved to " +
                               PathText(env.data / "backups") + "/modsettings-";
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(said, 0) == 0; }))
          << c.name;
    } else {
      EXPECT_TRUE(kept.empty()) << c.name;
    }
  }
}

// Two runs on a server without modsettings.dat: each file the player put back
// in between is kept under a name of its own.
TEST(InstallRun, ModSettingsBackupsNeverReplaceEachOther) {
  InstallEnv env;
  env.PutLocally(SimpleMod("9", "1"));
  const fs::path local = env.settingsFolder / "modsettings.dat";
  for (const char* content : {"first", "second"}) {
    WriteFileBytes(local, content);
    // Filled again on each pass, because a finished run empties the queue.
    env.ctx.state.CopyQueue = {"9"};
    ASSERT_TRUE(DownloadAndInstallMods(env.ctx, env.host).ok());
    EXPECT_FALSE(fs::exists(local));
  }
  // A set, because directory iteration has no defined order. If the second backup had replaced the
  // first, only "second" would be left in it.
  std::set<std::string> kept;
  for (const auto& e : fs::directory_iterator(env.data / "backups")) kept.insert(ReadFileBytes(e.path()));
  EXPECT_EQ(kept, (std::set<std::string>{"first", "second"}));
}

TEST(InstallRun, CloseAfterInstallClosesAfterTheRunAlsoAfterAFailure) {
  for (const bool failing : {false, true}) {
    InstallEnv env;
    if (!failing) env.Publish(SimpleMod("8", "1"));  // otherwise the archive is missing on the server
    env.ctx.state.DownloadQueue = {"8"};
    env.ctx.state.CloseAfterInstall = true;
    const Status result = DownloadAndInstallMods(env.ctx, env.host);

    EXPECT_EQ(result.ok(), !failing);
    EXPECT_EQ(env.host.CountOf("close-main"), 1) << failing;
    // The request is used up by the run even when it fails, so it cannot close the window after a
    // later run.
    EXPECT_FALSE(env.ctx.state.CloseAfterInstall) << failing;
    const auto log = env.ctx.log.Lines();
    if (failing) {
      // A mod that could not be downloaded stays queued, so the next run can try it again.
      EXPECT_EQ(env.ctx.state.DownloadQueue, std::vector<std::string>{"8"});
      EXPECT_TRUE(AnyStartsWith(log, "ERROR: Download 8.zip"));
      EXPECT_EQ(log.back(), "Exception: DownloadandInstall Thread");
      // The window is switched off at the start of a run, so a failed run must switch it back on
      // as its last window event.
      EXPECT_EQ(env.ui.events().back(), "main:on");
      EXPECT_TRUE(env.prompter.shown().empty());
      EXPECT_FALSE(env.host.Has("scan"));
      // Closing comes last, after the failure has been logged and the window restored.
      EXPECT_EQ(env.host.events().back(), "close-main");
    } else {
      EXPECT_TRUE(env.ctx.state.DownloadQueue.empty());
      EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"Installing finished ! Let's Play"});
      EXPECT_FALSE(Contains(log, "Exception: DownloadandInstall Thread"));
    }
  }
}

// Each row sets the flags a caller may leave in the state and lists the host events that must or
// must not follow. The fourth row sets both flags and lets the restore fail, which ends the run
// before the scan.
TEST(InstallRun, EndOfRunFollowsTheCallerFlags) {
  struct Case {
    const char* name;
    bool configLoad, startGame;
    bool restoreFails;
    std::vector<std::string> expected;  // host events that must appear
    std::vector<std::string> absent;    // host events that must not
    bool finishMessage;
    bool failed;
  };
  const Case cases[] = {
      {"plain run", false, false, false, {"scan"}, {"restore-config", "config-load-end"}, true, false},
      {"start the game", false, true, false, {"scan", "start-game:GAME/WorldOfTanks.exe|GAME"}, {}, true, false},
      {"configuration load", true, false, false, {"restore-config", "config-load-end", "scan"}, {}, false, false},
      {"configuration load fails", true, true, true, {"restore-config"}, {"config-load-end", "scan"}, false, true},
  };
  for (const auto& c : cases) {
    InstallEnv env;
    env.PutLocally(SimpleMod("9", "1"));
    // A stub is enough, since the recording host only notes the start and never launches anything.
    WriteFileBytes(env.game / "WorldOfTanks.exe", "MZ");
    // The saved XVM configuration. Whether it reaches res_mods/configs/xvm in the game is checked
    // at the end of the loop.
    WriteFileBytes(env.DataPath("XVMconfigREINSTALL/@xvm.xc"), "backup");
    env.ctx.state.CopyQueue = {"9"};
    env.ctx.state.ConfigLoadPending = c.configLoad;
    env.ctx.state.StartGameAfterInstall = c.startGame;
    if (c.restoreFails) env.host.restoreResult = MakeError("configuration folder missing");

    const Status result = DownloadAndInstallMods(env.ctx, env.host);
    EXPECT_EQ(result.ok(), !c.failed) << c.name;
    auto events = env.host.events();
    const std::string gameText = env.game.string();
    for (auto& e : events) {
      // The temporary game path differs from run to run, so it is replaced before comparing. The
      // search repeats because the start-game event holds the path twice, as in
      // "start-game:GAME/WorldOfTanks.exe|GAME".
      for (auto pos = e.find(gameText); pos != std::string::npos; pos = e.find(gameText)) {
        e.replace(pos, gameText.size(), "GAME");
      }
    }
    for (const auto& e : c.expected) EXPECT_TRUE(Contains(events, e)) << c.name << ": " << e;
    for (const auto& e : c.absent) EXPECT_FALSE(Contains(events, e)) << c.name << ": " << e;
    EXPECT_EQ(!env.prompter.informs().empty(), c.finishMessage) << c.name;
    EXPECT_FALSE(env.ctx.state.ConfigLoadPending) << c.name;
    // The game is started only by a run that reaches step 8.
    EXPECT_EQ(env.ctx.state.StartGameAfterInstall, c.startGame && c.failed) << c.name;
    const bool restored = fs::exists(env.GamePath("res_mods/configs/xvm/@xvm.xc"));
    // The backup is put back only by a configuration load that succeeds. The first two rows have
    // the same backup in DataDir and must leave the game without it.
    EXPECT_EQ(restored, c.configLoad && !c.failed) << c.name;
    if (c.configLoad) {
      EXPECT_TRUE(Contains(env.ctx.log.Lines(), "INFO: Loading InGame options.... (can take a while)")) << c.name;
    }
  }
}

// The OPEN_XVM flag in the .opt file passes through the options step into the state, and from
// there it changes how the run ends.
TEST(InstallRun, XvmPackageOpensTheXvmSettingsInsteadOfTheFinishMessage) {
  InstallEnv env;
  env.PutLocally({.id = "3",
                  .files = {{"res_mods\\mods\\xfw_packages\\xvm_main\\xfw_package.json", "{}"}},
                  .opt = test::OptLines("", {}, "OPEN_XVM")});
  WriteFileBytes(env.DataPath("XVMconfigREINSTALL/@xvm.xc"), "my xvm settings");
  test::ScriptedOptionsPrompt dialog;
  // Must come before the run, since this step sets OpenXvmAfterInstall. No OK press is scripted
  // and the .opt has no groups, yet the step has to be accepted.
  ASSERT_EQ(RunOptionsStep(env.ctx, dialog, "3"), OptionsStepResult::Accepted);
  ASSERT_TRUE(env.ctx.state.OpenXvmAfterInstall);
  env.ctx.state.CopyQueue = {"3"};

  ASSERT_TRUE(PressInstallMods(env.ctx, env.host));
  EXPECT_TRUE(env.prompter.shown().empty());
  EXPECT_TRUE(env.host.Has("xvm-settings"));
  EXPECT_FALSE(env.host.Has("progress:100"));
  EXPECT_TRUE(Contains(env.ctx.log.Lines(), "INFO: INSTALLING FINISHED !"));
  // The saved settings are restored here without a configuration load, unlike in the plain runs of
  // the flags test.
  EXPECT_EQ(ReadFileBytes(env.GamePath("res_mods/configs/xvm/@xvm.xc")), "my xvm settings");
  EXPECT_TRUE(fs::exists(env.GamePath("res_mods/mods/xfw_packages/xvm_main/xfw_package.json")));
  EXPECT_FALSE(env.ctx.state.OpenXvmAfterInstall);
}

TEST(InstallRun, RunsOnItsOwnThread) {
  InstallEnv env;
  env.Publish(SimpleMod("12", "1"));
  env.PutLocally(SimpleMod("13", "1"));
  env.ctx.state.DownloadQueue = {"12"};
  env.ctx.state.CopyQueue = {"13"};
  std::thread run = StartDownloadAndInstallMods(env.ctx, env.host);
  // Must come before the checks: until then the run may still write to the context, and env has to
  // outlive the thread. Destroying a thread that was not joined would end the process.
  run.join();
  for (const char* id : {"12", "13"}) {
    EXPECT_TRUE(Contains(env.ctx.log.Lines(), std::string("INFO: installed ") + id)) << id;
    EXPECT_TRUE(fs::exists(env.DataPath(std::string("INF_ACTIVE/") + id + ".inf"))) << id;
  }
  // Progress counts mods across both queues: one downloaded plus one copied ends at 2.
  EXPECT_TRUE(Contains(env.host.events(), "progress:2"));
  EXPECT_FALSE(Contains(env.host.events(), "progress:3"));
}

// ---- data from the server that would reach outside DataDir or the game folder ----------------

void SetSymlinkAttribute(const fs::path& zipPath, const std::string& entry) {
  int code = 0;
  zip_t* za = zip_open(zipPath.c_str(), 0, &code);
  // A failed ASSERT leaves only this helper; the calling test carries on and would then fail on
  // the missing log line.
  ASSERT_NE(za, nullptr);
  // The raw flag compares the name with the bytes stored in the archive, without converting its
  // encoding, so the backslashes must be given as they were written.
  const zip_int64_t index = zip_name_locate(za, entry.c_str(), ZIP_FL_ENC_RAW);
  ASSERT_GE(index, 0);
  // For entries marked as Unix, the file mode sits in the upper 16 bits of the external
  // attributes. S_IFLNK | 0777 is 0xA1FF, which becomes 0xA1FF0000 after the shift. The entry's
  // data then counts as the link target.
  ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
            0);
  // libzip writes the changed attribute to the file only on close.
  ASSERT_EQ(zip_close(za), 0);
}

TEST(InstallSafety, HostileInputIsRefusedAndNothingOutsideTheRootsChanges) {
  // A row first changes the mod before it is packed, then changes the finished archive or the
  // folders. Refusal is expected at one of two stages, and the checks after the run differ
  // accordingly.
  struct Case {
    const char* name;
    std::function<void(ModSpec&)> publish;                 // the published mod
    std::function<void(InstallEnv&)> tamper;            // after publishing
    bool archiveRefused;  // the run fails at the extraction; otherwise the package copy is refused
    const char* logLine;  // a log line starting with this
  };
  const auto keep = [](InstallEnv&) {};
  const auto add = [](std::string name, std::string content = "x") {
    // Captures by value, because the returned function is called long after add has returned. The
    // name goes into extraEntries and is packed exactly as given.
    return [name, content](ModSpec& m) { m.extraEntries.emplace_back(name, content); };
  };
  const Case cases[] = {
      {"entry ..\\..\\x", add("..\\..\\x"), keep, true, "ERROR: Extract 7.zip: Refused archive entry \"..\\..\\x\""},
      {"entry going up inside the package", add("Files\\7\\..\\..\\..\\x"), keep, true,
       "ERROR: Extract 7.zip: Refused archive entry"},
      {"entry /abs", add("/abs"), keep, true, "ERROR: Extract 7.zip: Refused archive entry \"/abs\""},
      {"entry C:\\x", add("C:\\x"), keep, true, "ERROR: Extract 7.zip: Refused archive entry \"C:\\x\""},
      {"entry with a drive inside the package", add("Files\\7\\res_mods\\C:\\x"), keep, true,
       "ERROR: Extract 7.zip: Refused archive entry"},
      {"entry that writes another mod's record", add("INF_FILES\\8.inf"), keep, true,
       "ERROR: Extract 7.zip: Refused archive entry \"INF_FILES\\8.inf\""},
      {"symbolic link entry", add("Files\\7\\res_mods\\link", "../../../../../outside.txt"),
       [](InstallEnv& env) { SetSymlinkAttribute(env.server.path("7.zip"), "Files\\7\\res_mods\\link"); }, true,
       "ERROR: Extract 7.zip: Refused archive entry \"Files\\7\\res_mods\\link\": a symbolic link"},
      {"truncated archive", [](ModSpec&) {},
       [](InstallEnv& env) {
         std::string bytes = env.server.ReadFile("7.zip");
         // A ZIP file keeps its central directory at the end, so cutting off the second half
         // removes the list of entries.
         env.server.WriteFile("7.zip", bytes.substr(0, bytes.size() / 2));
       },
       true, "ERROR: Extract 7.zip: "},
      {"damaged entry data",
       [](ModSpec& m) { m.files["res_mods\\0.9.20.0\\gui\\big.bin"] = RandomBytes(20000, 3); },
       [](InstallEnv& env) {
         std::string bytes = env.server.ReadFile("7.zip");
         // The first match is the name in the entry's local header, with the data right behind it.
         // An offset of 200 therefore falls inside the roughly 20,000 bytes of entry data, and the
         // archive's structure stays readable.
         const auto at = bytes.find("big.bin") + 200;
         // XOR with a nonzero value changes every one of the 64 bytes, so the damage cannot be
         // without effect by chance.
         for (std::size_t i = at; i < at + 64; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
         env.server.WriteFile("7.zip", bytes);
       },
       true, "ERROR: Extract 7.zip: "},
      {"file list record line ..\\..\\outside.txt",
       [](ModSpec& m) { m.record = std::vector<std::string>{"res_mods\\0.9.20.0\\gui\\m7.swf", "..\\..\\outside.txt"}; },
       keep, false, "ERROR: Path refused: ..\\..\\outside.txt"},
      {"package file outside mods and res_mods (an earlier option put it there)", [](ModSpec&) {},
       [](InstallEnv& env) {
         // Placed straight into the package folder, so the archive itself is fine and extraction
         // succeeds. The refusal has to come from the copy into the game.
         test::WriteFileBytes(env.DataPath("Files\\7\\WorldOfTanks.exe"), "server content");
         test::WriteFileBytes(env.GamePath("WorldOfTanks.exe"), "the game");
       },
       false, "ERROR: Path refused: WorldOfTanks.exe"},
      {"game folder link leading outside", [](ModSpec&) {},
       [](InstallEnv& env) {
         // The old files stay reachable under the same game path, but res_mods now resolves to a
         // folder beside the game's prefix. A check of the path text alone would not notice this.
         fs::rename(env.game / "res_mods", env.tmp / "linked");
         fs::create_directory_symlink(env.tmp / "linked", env.game / "res_mods");
       },
       false, "ERROR: Path refused: res_mods\\0.9.20.0\\gui\\m7.swf"},
  };
  for (const auto& c : cases) {
    InstallEnv env;
    // An older version is installed; the game must stay as it is for this mod.
    const ModSpec old = SimpleMod("7", "old");
    env.PutLocally(old);
    InstallIntoGame(env, old);
    // The target of the symbolic link case: the link would lie in zone/data/Files/7/res_mods, and
    // five levels up from there is the temporary root.
    WriteFileBytes(env.tmp / "outside.txt", "outside");
    WriteFileBytes(env.zone / "outside.txt", "outside");
    ModSpec fresh = SimpleMod("7", "new");
    c.publish(fresh);
    // Without pictures, no downloaded image can show up as a difference between the snapshots.
    env.Publish(fresh, /*pictures=*/false);
    // Has to run after Publish, since it edits the finished archive, and before the snapshots, so
    // that its own changes belong to the starting state.
    c.tamper(env);
    env.ctx.state.DownloadQueue = {"7"};

    const fs::path zipFolder = env.data / "ZIP";
    // The ZIP folder is left out because the run itself downloads into it and clears up there. The
    // snapshot starts at the temporary root, so escapes are seen: "..\..\x" taken from zone/data
    // would land there as x.
    const auto everythingBefore = test::Tree(env.tmp.path(), {zipFolder});
    // For rows refused at the copy stage, extraction succeeds and rightly changes DataDir, so only
    // the rest of the tree can be compared.
    const auto outsideDataBefore = test::Tree(env.tmp.path(), {env.data});

    const Status result = DownloadAndInstallMods(env.ctx, env.host);
    const auto log = env.ctx.log.Lines();
    EXPECT_TRUE(AnyStartsWith(log, c.logLine)) << c.name << "\n" << ::testing::PrintToString(log);
    EXPECT_FALSE(Contains(log, "INFO: installed 7")) << c.name;
    if (c.archiveRefused) {
      EXPECT_FALSE(result.ok()) << c.name;
      // The extra entries are packed last, behind regular files. Nothing of those files may remain
      // either, so a refused archive leaves the older package whole.
      EXPECT_EQ(test::Tree(env.tmp.path(), {zipFolder}), everythingBefore) << c.name;
      // PutLocally had left an older 7.zip here, so after a refusal neither the old nor the new
      // archive remains.
      EXPECT_FALSE(fs::exists(env.DataPath("ZIP/7.zip"))) << c.name;
      EXPECT_EQ(env.ctx.state.DownloadQueue, std::vector<std::string>{"7"}) << c.name;
      EXPECT_TRUE(Contains(log, "Exception: DownloadandInstall Thread")) << c.name;
    } else {
      // A refused copy concerns that mod alone: it is logged and the mod is not reported as
      // installed, but the run as a whole still succeeds.
      EXPECT_TRUE(result.ok()) << c.name;
      EXPECT_EQ(test::Tree(env.tmp.path(), {env.data}), outsideDataBefore) << c.name;
      EXPECT_TRUE(Contains(log, "ERROR: Copy O-Files to " + env.game.string())) << c.name;
    }
  }
}

}  // namespace
}  // namespace pallax
