// "Start Game" and "Start Game Updater" with a stand-in wine first on PATH:
// a script that records its arguments, working folder, WINEPREFIX, standard
// streams and session, started by the real platform call.
#include "maintenance/game_launch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "install/install_test_env.h"
#include "support/game_homes.h"
#include "support/recording_maintenance.h"

namespace pallax {
namespace {

using test::InstallEnv;
using test::ModSpec;
using test::Tree;
using test::WriteFileBytes;

// The script reads its streams from /proc/$$ before the braces redirect its output, so it records
// the ones it was started with. $$ stays the script's own pid inside $( ), where the
// substitution's stdout is a pipe. Field 6 of stat is the session id, which equals the pid when
// the process leads its own session. The record is written under a .part name and then renamed, so
// a reader waiting for the final name finds it complete.
constexpr const char* kWineScript = R"SH(#!/bin/sh
out=$(readlink /proc/$$/fd/1)
in=$(readlink /proc/$$/fd/0)
{
  echo "argc:$#"
  for a in "$@"; do echo "arg:$a"; done
  echo "cwd:$(pwd)"
  echo "prefix:${WINEPREFIX-unset}"
  echo "stdin:$in"
  echo "stdout:$out"
  echo "session:$(cut -d' ' -f6 /proc/$$/stat)"
  echo "pid:$$"
} > "$PALLAX_WINE_RECORD.part"
mv "$PALLAX_WINE_RECORD.part" "$PALLAX_WINE_RECORD"
)SH";

// PATH starts with a folder holding the stand-in wine (or, without, no wine at all).
class StandInWine {
 public:
  // Changes the environment of the whole test process, which the started program inherits, so the
  // object must exist before StartGame or StartDetached is called and stay alive until the record
  // has been read.
  StandInWine(const fs::path& folder, bool withWine) : record_(folder / "wine-record.txt") {
    fs::create_directories(folder / "bin");
    if (withWine) {
      WriteFileBytes(folder / "bin" / "wine", kWineScript);
      // The script is run through its #! line and therefore needs the execute bit, which owner_all
      // includes.
      fs::permissions(folder / "bin" / "wine", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
    // The value is copied into a string because the pointer from getenv may no longer hold it
    // after setenv.
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    // Without wine, PATH holds only the empty folder and the shell tools' folders
    // that have no wine of their own.
    const std::string path = withWine ? (folder / "bin").string() + ":" + oldPath_ : (folder / "bin").string();
    setenv("PATH", path.c_str(), 1);
    setenv("PALLAX_WINE_RECORD", record_.c_str(), 1);
  }
  // Puts PATH back, since the environment is shared by the tests that run later in this process.
  ~StandInWine() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("PALLAX_WINE_RECORD");
  }

  // The recorded lines once the script has run: key -> values in order.
  std::map<std::string, std::vector<std::string>> Record() const {
    // The program is started detached, so the call that started it can return before the script
    // has written anything. The loop waits 2000 times 5 ms, about 10 seconds at least, and then
    // gives up.
    for (int i = 0; i < 2000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::map<std::string, std::vector<std::string>> fields;
    // A script that did not run gives an empty map. Calling at() on that map throws, so some tests
    // assert first that it is not empty.
    if (!fs::exists(record_)) return fields;
    std::istringstream in(test::ReadFileBytes(record_));
    for (std::string line; std::getline(in, line);) {
      // Splits at the first colon only: "arg:a:b" gives key "arg" and value "a:b". Repeated keys
      // collect their values in order, so two arguments become two entries under "arg". In a line
      // without a colon, npos + 1 wraps to 0 and the whole line is both key and value.
      const auto colon = line.find(':');
      fields[line.substr(0, colon)].push_back(line.substr(colon + 1));
    }
    return fields;
  }
  // Looks once and does not wait, unlike Record(), which would spend its full timeout on a program
  // that is expected not to run.
  bool Ran() const { return fs::exists(record_); }

 private:
  fs::path record_;
  std::string oldPath_;
};

struct LaunchEnv : InstallEnv {
  LaunchEnv() {
    WriteFileBytes(game / "WorldOfTanks.exe", "MZ client");
    WriteFileBytes(game / "WoTLauncher.exe", "MZ launcher");
    fs::create_directories(game / "res_mods" / "configs");
    fs::create_directories(game / "mods" / "configs");
  }
  // Mod 5 installed (archive in the mirror, files in the game, marker).
  void InstallMod5() {
    const ModSpec mod{.id = "5", .files = {{"res_mods\\1.0.0\\five.txt", "five"}}};
    Publish(mod, false);
    PutLocally(mod);
    ctx.state.CopyQueue = {"5"};
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(PressInstallMods(ctx, host));
    // Drops the events of the installation, so that a test can compare the complete event list of
    // the launch alone.
    host.Clear();
  }
  // Bound to the base's ctx, which is built before this member and destroyed after it.
  test::RecordingMaintenanceHost host{ctx};
};

TEST(GameLaunch, StartsTheClientWithWineDetachedInTheGameFolderAndItsPrefix) {
  LaunchEnv env;
  StandInWine wine(env.tmp.path(), true);
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::Started);
  const auto rec = wine.Record();
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec.at("argc"), std::vector<std::string>{"1"});
  // The program is passed by its full path, although the working folder is already the game
  // folder.
  EXPECT_EQ(rec.at("arg"), std::vector<std::string>{(env.game / "WorldOfTanks.exe").string()});
  EXPECT_EQ(rec.at("cwd"), std::vector<std::string>{env.game.string()});
  EXPECT_EQ(rec.at("prefix"), std::vector<std::string>{env.prefix.string()});
  EXPECT_EQ(rec.at("stdin"), std::vector<std::string>{"/dev/null"});
  EXPECT_EQ(rec.at("stdout"), std::vector<std::string>{"/dev/null"});
  EXPECT_EQ(rec.at("session"), rec.at("pid"));  // a session of its own
  // No mod installed: nothing is saved and the program stays open.
  EXPECT_FALSE(fs::exists(env.data / "lastinstalledconfig.zel"));
  EXPECT_FALSE(env.host.Has("close-main"));
}

// One installed mod is what separates this case from the plain start above: the id list is
// written, the configs folders are copied and the main window closes.
TEST(GameLaunch, WithInstalledModsTheSnapshotIsSavedAndTheProgramCloses) {
  LaunchEnv env;
  env.InstallMod5();
  StandInWine wine(env.tmp.path(), true);
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Launcher), GameStart::Started);
  EXPECT_EQ(wine.Record().at("arg"), std::vector<std::string>{(env.game / "WoTLauncher.exe").string()});
  EXPECT_EQ(test::ReadFileBytes(env.data / "lastinstalledconfig.zel"), "5\r\n");
  EXPECT_TRUE(fs::is_directory(env.data / "configs" / "lastused" / "res_mods" / "configs"));
  EXPECT_TRUE(env.ctx.log.Contains("INFO: Save last used Config File...OK"));
  // The whole list is compared, so order counts: the start comes first, then the snapshot, and the
  // close only after both.
  EXPECT_EQ(env.host.events(), (std::vector<std::string>{"start-program:wine", "worker:savedefaultconfigsettings",
                                                         "close-main"}));
}

TEST(GameLaunch, WrongGameFolderIsToldRepairsAndRestoresAndStartsNothing) {
  LaunchEnv env;
  // A mod is installed so that the missing snapshot and close at the end come from the refused
  // start. Without any mod there would be neither, even after a successful start.
  env.InstallMod5();
  StandInWine wine(env.tmp.path(), true);
  fs::remove(env.game / "WorldOfTanks.exe");
  // These two files make the side effects visible: the faulty mod__.pyc has to disappear, and the
  // backed-up xvm.xc has to turn up below res_mods/configs/xvm.
  WriteFileBytes(env.game / "res" / "scripts" / "client" / "gui" / "mods" / "mod__.pyc", "faulty");
  WriteFileBytes(env.data / "XVMconfigREINSTALL" / "xvm.xc", "backup");
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::NotStarted);
  // The box joins folder and program with a backslash, while the log line checked below uses the
  // native path, so the two texts differ on purpose.
  EXPECT_EQ(env.prompter.informs().back(), "Game Application not found (" + env.game.string() +
                                                "\\WorldOfTanks.exe)\r\n\r\nWrong Game Path?");
  EXPECT_TRUE(env.ui.Has("settings:first-page"));
  EXPECT_FALSE(fs::exists(env.game / "res" / "scripts" / "client" / "gui" / "mods" / "mod__.pyc"));
  EXPECT_TRUE(env.ctx.log.Contains("INFO: Repair WoT res"));
  EXPECT_EQ(test::ReadFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc"), "backup");
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Game not started: " + (env.game / "WorldOfTanks.exe").string() + " not found"));
  // Nothing was started: no snapshot, no close.
  EXPECT_TRUE(env.host.started.empty());
  EXPECT_FALSE(wine.Ran());
  EXPECT_FALSE(fs::exists(env.data / "lastinstalledconfig.zel"));
  EXPECT_FALSE(env.host.Has("close-main"));
  // The launcher's wording is checked directly on the text function, because the launch above
  // covers only the client.
  EXPECT_EQ(GameNotFoundText(GameTarget::Launcher, "C:\\WoT"),
            "WoTLauncher Application not found (C:\\WoT\\WoTLauncher.exe)\r\n\r\nWrong Game Path?");
}

TEST(GameLaunch, NoWineOnThePathIsSaidPlainlyAndTheProgramStaysOpen) {
  LaunchEnv env;
  // As in the wrong-folder test, the installed mod gives the checks for no snapshot and no close
  // their meaning.
  env.InstallMod5();
  StandInWine noWine(env.tmp.path(), false);
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::NotStarted);
  EXPECT_EQ(env.prompter.informs().back(), kTextNoWine);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Game not started: no \"wine\" on PATH"));
  EXPECT_FALSE(fs::exists(env.data / "lastinstalledconfig.zel"));
  EXPECT_FALSE(env.host.Has("close-main"));
}

TEST(GameLaunch, PendingSelectionAnsweredNoStartsWithoutInstalling) {
  LaunchEnv env;
  StandInWine wine(env.tmp.path(), true);
  // Mod 9 is never published. With the answer No nothing tries to fetch it, and the queue must
  // still hold it afterwards.
  env.ctx.state.DownloadQueue = {"9"};
  env.prompter.Answer({false});
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::Started);
  EXPECT_EQ(env.prompter.confirms(), std::vector<std::string>{"    Install first Mods?    "});
  EXPECT_FALSE(wine.Record().empty());
  EXPECT_EQ(env.ctx.state.DownloadQueue, std::vector<std::string>{"9"});
  EXPECT_FALSE(env.ctx.state.StartGameAfterInstall);
}

TEST(GameLaunch, InstallFirstFromTheUpdaterStartsTheClientAfterTheRunThenSavesAndCloses) {
  LaunchEnv env;
  env.InstallMod5();
  const ModSpec mod{.id = "6", .files = {{"res_mods\\1.0.0\\six.txt", "six"}}};
  // Mod 6 is published but, unlike mod 5, not put into the local mirror, so the run has to get it
  // from the server.
  env.Publish(mod, false);
  StandInWine wine(env.tmp.path(), true);
  env.ctx.state.DownloadQueue = {"6"};
  env.prompter.Answer({true});
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Launcher), GameStart::InstallingFirst);
  // The launcher was asked for, yet the start that follows an installation is that of the client.
  EXPECT_EQ(wine.Record().at("arg"), std::vector<std::string>{(env.game / "WorldOfTanks.exe").string()});
  EXPECT_EQ(test::ReadFileBytes(env.game / "res_mods" / "1.0.0" / "six.txt"), "six");
  EXPECT_EQ(test::ReadFileBytes(env.data / "lastinstalledconfig.zel"), "5\r\n6\r\n");
  EXPECT_FALSE(env.ctx.state.StartGameAfterInstall);
  // The game starts and the snapshot is taken after the run; the close comes last.
  const auto events = env.host.events();
  // Position of the first matching event. An event that is missing gives events.size(), which
  // fails the comparison wherever it stands on the left.
  const auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(at("install-status:Installing finished ! Let's Play"), at("install-run-starts-game"));
  EXPECT_LT(at("install-run-starts-game"), at("start-program:wine"));
  EXPECT_LT(at("start-program:wine"), at("worker:savedefaultconfigsettings"));
  EXPECT_EQ(events.back(), "close-main");
}

TEST(GameLaunch, WithoutTheXvmBackupTheGamesXvmSettingsStayAsTheyAre) {
  LaunchEnv env;
  StandInWine wine(env.tmp.path(), true);
  // No XVMconfigREINSTALL folder is made here, so there is nothing to restore over the player's
  // file.
  WriteFileBytes(env.game / "res_mods" / "configs" / "xvm" / "xvm.xc", "the player's");
  const auto before = Tree(env.game / "res_mods" / "configs" / "xvm");
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::Started);
  EXPECT_EQ(Tree(env.game / "res_mods" / "configs" / "xvm"), before);
}

TEST(GameLaunch, ASnapshotThatCannotBeCopiedKeepsTheProgramOpenAndTheOldSnapshot) {
  LaunchEnv env;
  env.InstallMod5();
  StandInWine wine(env.tmp.path(), true);
  // Stands for an earlier snapshot. The failed save must leave it exactly as it is, neither
  // emptied nor half replaced.
  WriteFileBytes(env.data / "configs" / "lastused" / "mods" / "configs" / "old.json", "old");
  const auto before = Tree(env.data / "configs" / "lastused");
  // A file stands where the game's mods\configs folder belongs.
  fs::remove_all(env.game / "mods" / "configs");
  WriteFileBytes(env.game / "mods" / "configs", "a file, not a folder");
  // The game itself does start; only the snapshot after it fails, and that is enough to keep the
  // program open.
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::Started);
  ASSERT_TRUE(env.host.lastUsedSaveResult);
  EXPECT_FALSE(env.host.lastUsedSaveResult->ok());
  EXPECT_EQ(env.ctx.log.LastLogLine(), "ERROR: Save last used Config File");
  EXPECT_FALSE(env.host.Has("close-main"));
  EXPECT_EQ(Tree(env.data / "configs" / "lastused"), before);
}

// A game in a Steam library starts through Steam by its app id, both the
// client and the launcher, with the stand-in script in the place of steam.
TEST(GameLaunch, ASteamInstallStartsThroughSteamByItsAppId) {
  // Both targets must give the same command, because Steam is handed an app id and not the path of
  // a program.
  for (const GameTarget target : {GameTarget::Client, GameTarget::Launcher}) {
    LaunchEnv env;
    test::HomeEnvironment home(env.tmp / "home");
    const fs::path steamGame = test::MakeSteamGame(env.tmp / "home" / ".local/share/Steam", "1407200");
    WriteFileBytes(steamGame / "WoTLauncher.exe", "MZ launcher");
    env.ctx.state.GameDir = steamGame;
    StandInWine wine(env.tmp.path(), true);
    // copy_file also carries over the permissions, so the copy can be executed. It writes to the
    // same record file, and the -applaunch argument below shows that the Steam command was the one
    // used.
    fs::copy_file(env.tmp / "bin" / "wine", env.tmp / "bin" / "steam");
    EXPECT_EQ(StartGame(env.ctx, env.host, target), GameStart::Started);
    const auto rec = wine.Record();
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec.at("arg"), (std::vector<std::string>{"-applaunch", "1407200"}));
    EXPECT_EQ(rec.at("cwd"), std::vector<std::string>{steamGame.string()});
  }
}

TEST(GameLaunch, ASteamInstallWithoutSteamOnThePathIsSaidPlainly) {
  LaunchEnv env;
  test::HomeEnvironment home(env.tmp / "home");
  env.ctx.state.GameDir = test::MakeSteamGame(env.tmp / "home" / ".local/share/Steam", "1407200");
  // With wine available, the check that it did not run shows that a Steam game does not fall back
  // to wine.
  StandInWine wine(env.tmp.path(), true);  // wine there, steam not
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::NotStarted);
  EXPECT_EQ(env.prompter.informs().back(), kTextNoSteam);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Game not started: no \"steam\" on PATH"));
  EXPECT_FALSE(wine.Ran());
}

// A wine that ends within the watch window with a failure is a game that did
// not start: its message is told and kept in the data folder, and no snapshot
// is taken. One that runs on, or ends well, is a start.
TEST(GameLaunch, WineFailingAtOnceIsNoStart) {
  // Each case runs in a fresh environment with one mod installed, so "started" decides three
  // things together: the returned value, whether the id list exists and whether the main window
  // closes.
  struct Case {
    const char* name;
    const char* script;  // the stand-in wine's body
    bool started;
    const char* told;    // in the error box, when not started
  };
  const Case cases[] = {
      {"exit 1 with a message",
       "echo \"wine: '/home/other/.wine' is not owned by you, refusing to create a configuration directory there\" >&2\n"
       "exit 1\n",
       false, "wine ended at once with exit code 1: wine: '/home/other/.wine' is not owned by you"},
      {"killed at start", "kill -9 $$\n", false, "wine ended at once with signal 9"},
      {"ends well at once", "echo 'fixme:some noise' >&2\nexit 0\n", true, ""},
      {"runs on", "sleep 5\n", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchEnv env;
    env.InstallMod5();
    env.host.gameStartWatch = 300;
    const fs::path bin = env.tmp / "failing-bin";
    WriteFileBytes(bin / "wine", std::string("#!/bin/sh\n") + c.script);
    fs::permissions(bin / "wine", fs::perms::owner_all);
    // PATH is set by hand here because these scripts replace the recording one and leave no record
    // to read.
    const std::string oldPath = getenv("PATH");
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    const GameStart result = StartGame(env.ctx, env.host, GameTarget::Client);
    // Restored before the checks, since a failing ASSERT returns from the test and would leave the
    // changed PATH to later tests.
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(result, c.started ? GameStart::Started : GameStart::NotStarted);
    EXPECT_EQ(fs::exists(env.data / "lastinstalledconfig.zel"), c.started);
    EXPECT_EQ(env.host.Has("close-main"), c.started);
    if (!c.started) {
      ASSERT_EQ(env.prompter.errors().size(), 1u);
      const std::string box = env.prompter.errors()[0];
      // rfind with position 0 tests only whether the box begins with this text, so "told" may stop
      // before the end of wine's message.
      EXPECT_EQ(box.rfind(std::string(kTextGameEndedAtOnce) + c.told, 0), 0u) << box;
      EXPECT_NE(box.find((env.data / "GameStart.log").string()), std::string::npos) << box;
      const auto log = env.ctx.log.Lines();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("ERROR: Game not started: wine ended at once with ", 0) == 0;
      }));
    } else {
      EXPECT_TRUE(env.prompter.errors().empty());
    }
  }
  // What wine wrote stays in the data folder.
  LaunchEnv env;
  const fs::path bin = env.tmp / "failing-bin";
  WriteFileBytes(bin / "wine", "#!/bin/sh\necho 'err:module:import_dll Library MSVCP140.dll not found' >&2\nexit 3\n");
  fs::permissions(bin / "wine", fs::perms::owner_all);
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  EXPECT_EQ(StartGame(env.ctx, env.host, GameTarget::Client), GameStart::NotStarted);
  setenv("PATH", oldPath.c_str(), 1);
  // The file holds exactly what the script wrote to its error stream, with the newline and without
  // any added text.
  EXPECT_EQ(test::ReadFileBytes(env.data / "GameStart.log"), "err:module:import_dll Library MSVCP140.dll not found\n");
}

TEST(StartDetached, RefusesWhatItCannotStartAndPassesArgumentsWithoutAShell) {
  test::TempDir tmp("pallax-spawn");
  StandInWine wine(tmp.path(), true);
  EXPECT_EQ(platform::StartDetached({.program = "no-such-program-pallax"}).error().code, platform::kProgramNotFound);
  // The program does exist here, so the error can only come from the missing working folder.
  EXPECT_EQ(platform::StartDetached({.program = "wine", .workingDir = tmp / "missing"}).error().code,
            platform::kProgramNoFolder);
  // A shell would split this text at the blanks and semicolons and run touch, creating the file
  // "injected". Passed on directly, it arrives as one unchanged argument.
  const std::string tricky = "a b;touch " + (tmp / "injected").string() + ";$(touch x)";
  ASSERT_TRUE(platform::StartDetached({.program = "wine", .args = {tricky, ""}, .workingDir = tmp.path(),
                                       .environment = {{"WINEPREFIX", "/prefix with blanks"}}})
                  .ok());
  const auto rec = wine.Record();
  // The empty second argument counts too: it must arrive as an argument of its own and not be
  // dropped.
  EXPECT_EQ(rec.at("argc"), std::vector<std::string>{"2"});
  EXPECT_EQ(rec.at("arg"), (std::vector<std::string>{tricky, ""}));
  EXPECT_EQ(rec.at("prefix"), std::vector<std::string>{"/prefix with blanks"});
  // Checked after Record() has waited for the script, so the file would already be there if a
  // shell had run the text.
  EXPECT_FALSE(fs::exists(tmp / "injected"));
}

// Only the start description is built and nothing is run, so neither the folder nor the program
// has to exist. The path lies in no Wine prefix, and the environment stays empty instead of naming
// a guessed one.
TEST(WindowsProgramStart, OutsideAPrefixNoWinePrefixIsSet) {
  test::TempDir tmp("pallax-spawn");
  const auto start = platform::WindowsProgramStart(tmp / "WoT" / "WorldOfTanks.exe", tmp / "WoT");
  EXPECT_EQ(start.program, "wine");
  EXPECT_EQ(start.args, std::vector<std::string>{(tmp / "WoT" / "WorldOfTanks.exe").string()});
  EXPECT_TRUE(start.environment.empty());
}

}  // namespace
}  // namespace pallax
