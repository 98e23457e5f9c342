// pallax-cli end to end: the binary against a real FTP server on loopback,
// with a server profile, a data folder and a game folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "catalogue/mod_update.h"
#include "console_run.h"
#include "core/paths.h"
#include "pallax/build_settings.h"
#include "platform/file_lock.h"
#include "startup/admin_gate.h"
#include "startup/startup_sequence.h"
#include "support/game_homes.h"
#include "support/road_fixture.h"
#include "support/xvm_fixture.h"
#include "support/zip_file.h"

namespace pallax::test {
namespace {

class CliFixture : public ::testing::Test {
 protected:
  CliFixture() : data(road.dataDir()), game(road.gameDir()) {}

  void PublishPlain(const std::string& /*id*/, const std::string& /*tag*/, const std::string& content) {
    road.PublishPlain(content);
  }
  void WriteModList(const std::string& stampOfMod1) { road.WriteModList(stampOfMod1); }

  CliRun Run(const std::vector<std::string>& args) {
    std::vector<std::string> full{PALLAX_CLI_BINARY, "--data-dir", data.string(), "--profile", road.profile().string()};
    full.insert(full.end(), args.begin(), args.end());
    return RunRaw(full);
  }

  CliRun RunRaw(const std::vector<std::string>& full) {
    return RunConsole(full, "/dev/null", road.tmp() / "cli-output.txt", road.xdg());
  }

  RoadFixture road;
  FtpTestServer& server = road.server();
  fs::path data;
  fs::path game;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CliFixture, SyncMirrorsTheCatalogueThenInstallAppliesOptionsAndRemoveDeletes) {
  const CliRun sync = Run({"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  EXPECT_TRUE(Has(sync.out, "Database is up to date ! (Click here for changes)")) << sync.out;
  EXPECT_TRUE(Has(sync.out, "INFO: Mod update Start")) << sync.out;
  // Normal mods are fetched ahead and the local list is the server's.
  EXPECT_TRUE(fs::exists(data / "ZIP" / "1.zip"));
  EXPECT_TRUE(fs::exists(data / "Files" / "2.opt"));
  EXPECT_EQ(ReadFileBytes(data / "Modlist_Local.txt"), server.ReadFile("Modlist_Server.txt"));

  const CliRun list = Run({"list", "--format", "tsv"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_TRUE(Has(list.out, "id\tname\tcategory\tversion\tkind\tinstalled\n")) << list.out;
  EXPECT_TRUE(Has(list.out, "2\tMarker Colours\tTools\t01.01.2026 11:00:00\tnormal\tno\n")) << list.out;
  EXPECT_TRUE(Has(list.out, "1\tPlain Tool\tTools\t01.01.2026 10:00:00\tnormal\tno\n")) << list.out;

  // The first question of mod 2, its second listed choice ("Green").
  const CliRun install = Run({"install", "2", "--option", "2:1=2"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  EXPECT_TRUE(Has(install.out, "Installing finished ! Let's Play")) << install.out;
  const fs::path config = road.markerConfig();
  ASSERT_TRUE(fs::exists(config)) << install.out;
  EXPECT_EQ(ReadFileBytes(config), RoadFixture::MarkerConfigWith("green"));
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "2.inf"));

  const CliRun installed = Run({"list", "--installed", "--format", "json"});
  EXPECT_TRUE(Has(installed.out, "\"id\": \"2\"")) << installed.out;
  EXPECT_FALSE(Has(installed.out, "\"id\": \"1\"")) << installed.out;

  const CliRun remove = Run({"remove", "2"});
  ASSERT_EQ(remove.exitCode, 0) << remove.out;
  EXPECT_FALSE(fs::exists(config));
  EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "2.inf"));
}

TEST_F(CliFixture, SyncFollowsGameFilesTakenAwayAndBroughtBackOutsideTheProgram) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  const fs::path file = game / "res_mods" / "1.0.0" / "gui" / "plain_1.txt";
  ASSERT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));

  // Nothing changed on the server: the start-up's scan alone decides.
  fs::rename(file, road.tmp() / "aside.txt");
  const CliRun away = Run({"sync"});
  ASSERT_EQ(away.exitCode, 0) << away.out;
  EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "1.inf")) << away.out;

  fs::rename(road.tmp() / "aside.txt", file);
  const CliRun back = Run({"sync"});
  ASSERT_EQ(back.exitCode, 0) << back.out;
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf")) << back.out;
}

TEST_F(CliFixture, SyncAfterTheServerChangedAModRefreshesTheInstalledFiles) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const CliRun install = Run({"install", "1"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  const fs::path file = game / "res_mods" / "1.0.0" / "gui" / "plain_1.txt";
  ASSERT_EQ(ReadFileBytes(file), "old contents\n");

  // The admin publishes a new version of mod 1.
  PublishPlain("1", "v2", "new contents\n");
  WriteModList("02.02.2026 10:00:00");
  const CliRun sync = Run({"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  EXPECT_EQ(ReadFileBytes(file), "new contents\n") << sync.out;
  EXPECT_EQ(ReadFileBytes(data / "Modlist_Local.txt"), server.ReadFile("Modlist_Server.txt"));
}

TEST_F(CliFixture, StatusShowsTheServerButNeverItsPassword) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const CliRun status = Run({"status"});
  ASSERT_EQ(status.exitCode, 0) << status.out;
  EXPECT_TRUE(Has(status.out, "port " + std::to_string(server.port()))) << status.out;
  EXPECT_TRUE(Has(status.out, "2 mods in 2 categories")) << status.out;
  EXPECT_FALSE(Has(status.out, server.password())) << status.out;
  EXPECT_FALSE(Has(Run({"sync"}).out, server.password()));
}

TEST_F(CliFixture, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                                                 // no command
      {"frobnicate"},                                                     // unknown command
      {"install"},                                                        // no id
      {"install", "x1"},                                                  // not an id
      {"install", "2", "--option", "2-1=2"},                              // malformed answer
      {"install", "2", "--option", "2:7=1"},                              // no seventh question
      {"list", "--format", "xml"},                                        // unknown format
      {"reset"},                                                          // needs one id
      {"config"},                                                         // no configuration command
      {"config", "save"},                                                 // no file
      {"config", "load", "a.zcf", "b.zcf"},                               // two files
      {"config", "load-last", "a.zcf"},                                   // load-last takes none
      {"config", "delete", "a.zcf"},                                      // unknown configuration command
      {"clean", "now"},                                                   // clean takes no arguments
      {"start-game", "--launcher"},                                       // only --updater
      {"report"},                                                         // no name, no category
      {"report", "--category", "1"},                                      // no name
      {"report", "--name", "A"},                                          // no category
      {"report", "--name", "A", "--category", "0"},                       // categories count from 1
      {"report", "--name", "A", "--category", "10"},                      // there are nine
      {"report", "--name", "A", "--category", "x"},                       // not a number
      {"report", "--name"},                                               // a value is missing
      {"report", "--name", "A", "--category", "1", "--teamviewer", "1"},  // unknown argument
      {"changelog", "--exe"},                                             // only --server
      {"changelog", "--server", "--server"},                              // once
      {"language"},                                                       // no language command
      {"language", "use"},                                                // no name
      {"language", "use", "A", "B"},                                      // two names
      {"language", "list", "all"},                                        // list takes no arguments
      {"language", "fetch"},                                              // unknown language command
      {"detect", "--use"},                                                // no number
      {"detect", "--use", "0"},                                           // numbers count from 1
      {"detect", "all"},                                                  // only --use N
  };
  for (const auto& args : cases) {
    std::vector<std::string> full{PALLAX_CLI_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    const CliRun r = RunRaw(full);
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args) << "\n" << r.out;
  }
  EXPECT_EQ(RunRaw({PALLAX_CLI_BINARY, "install", "--help"}).exitCode, 0);
}

TEST_F(CliFixture, ChangelogPrintsTheReleaseHistoryOrTheServersChangeLog) {
  const CliRun history = Run({"changelog"});
  ASSERT_EQ(history.exitCode, 0) << history.out;
  EXPECT_EQ(history.out.rfind("Version 2.1.7 [", 0), 0u) << history.out;
  EXPECT_TRUE(Has(history.out, "\nAdd:\n- ")) << history.out;

  // Neither the server nor an earlier run has one.
  const CliRun none = Run({"changelog", "--server"});
  EXPECT_EQ(none.exitCode, 1) << none.out;
  EXPECT_TRUE(Has(none.out, "Not available...")) << none.out;

  server.WriteFile("ServerLog.log", "[15.12.2026]\r\n- New: Icons\r\n");
  const CliRun fetched = Run({"changelog", "--server"});
  ASSERT_EQ(fetched.exitCode, 0) << fetched.out;
  EXPECT_TRUE(Has(fetched.out, "[15.12.2026]\n- New: Icons\n")) << fetched.out;
  EXPECT_EQ(ReadFileBytes(data / "ServerLog.log"), "[15.12.2026]\r\n- New: Icons\r\n");

  // The server gone: the earlier copy, said to be one, and exit 1.
  server.Stop();
  const CliRun offline = Run({"changelog", "--server"});
  EXPECT_EQ(offline.exitCode, 1) << offline.out;
  EXPECT_TRUE(Has(offline.out, "earlier run")) << offline.out;
  EXPECT_TRUE(Has(offline.out, "- New: Icons\n")) << offline.out;
}

TEST_F(CliFixture, ReportIsShownAndSentOnlyAfterYes) {
  WriteFileBytes(game / "python.log", "game log line\r\n");
  const fs::path text = road.tmp() / "problem.txt";
  WriteFileBytes(text, "line one\nline two\n");
  const std::vector<std::string> report{"report", "--name",        "Tester",     "--category",
                                        "3",      "--description", text.string()};
  auto with = [&](std::vector<std::string> front) {
    front.insert(front.end(), report.begin(), report.end());
    return front;
  };

  // Nobody to answer, then No: shown, nothing sent.
  const CliRun unanswered = Run(report);
  EXPECT_EQ(unanswered.exitCode, 1) << unanswered.out;
  const CliRun no = Run(with({"--no"}));
  EXPECT_EQ(no.exitCode, 1) << no.out;
  EXPECT_TRUE(Has(no.out, "----- report -----\ngame log line\n")) << no.out;
  EXPECT_TRUE(Has(no.out, "Every user of this server can read it")) << no.out;
  EXPECT_TRUE(Has(no.out, "[y/N] n (--no)")) << no.out;
  EXPECT_FALSE(server.Exists("Tester.log"));
  EXPECT_FALSE(server.Exists("pythoncat.txt"));

  const CliRun yes = Run(with({"--yes"}));
  ASSERT_EQ(yes.exitCode, 0) << yes.out;
  EXPECT_TRUE(Has(yes.out, "Sent the report as Tester.log")) << yes.out;
  const std::string sent = server.ReadFile("Tester.log");
  EXPECT_EQ(sent.rfind("game log line\r\n\r\nUser have set Gamepath too: " + PathText(game) + "\r\n", 0), 0u) << sent;
  EXPECT_TRUE(Has(sent, "\r\n\r\nProblem CAT:\r\nProblem During Battle\r\n")) << sent;
  EXPECT_TRUE(Has(sent, "Upload Text FROM THE USER:\r\nline one\r\nline two\r\n")) << sent;
  EXPECT_EQ(ReadFileBytes(data / "python.log"), sent);
  EXPECT_EQ(ReadFileBytes(game / "python.log"), "game log line\r\n");
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Tester\r\n");

  // A name that is no file name on the server, and a game without its log: nothing sent, exit 1.
  const CliRun hostile = Run({"--yes", "report", "--name", "../ServerLog", "--category", "1"});
  EXPECT_EQ(hostile.exitCode, 1) << hostile.out;
  EXPECT_TRUE(Has(hostile.out, "Please enter a Name...")) << hostile.out;
  fs::remove(game / "python.log");
  const CliRun noLog = Run({"--yes", "report", "--name", "Other", "--category", "1"});
  EXPECT_EQ(noLog.exitCode, 1) << noLog.out;
  EXPECT_TRUE(Has(noLog.out, "Python File not found! Wrong Game Path?")) << noLog.out;
  EXPECT_FALSE(server.Exists("Other.log"));
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Tester\r\n");
}

// Settings.txt as lines (CR LF after each).
std::vector<std::string> SettingsLines(const fs::path& file) {
  const std::string bytes = ReadFileBytes(file);
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(bytes.substr(from, at - from));
  return lines;
}

std::string ValueAfter(const std::vector<std::string>& lines, const std::string& key) {
  for (std::size_t k = 0; k + 1 < lines.size(); ++k)
    if (lines[k] == key) return lines[k + 1];
  return "<no " + key + ">";
}

TEST_F(CliFixture, DetectListsTheInstallsWithTheirKindsAndUseWritesOneIntoTheSettings) {
  const fs::path home = road.tmp() / "home";
  HomeEnvironment homeEnv(home);
  const fs::path wine = fs::canonical(MakePrefixGame(home / ".wine"));
  const fs::path lutris = fs::canonical(MakePrefixGame(home / "Games" / "wot", "drive_c/Games/World_of_Tanks_EU"));
  const fs::path steam = fs::canonical(MakeSteamGame(home / ".local/share/Steam", "1407200"));
  const fs::path bottle = fs::canonical(MakePrefixGame(home / ".local/share/bottles/bottles/WoT"));
  const std::string listing = "1\twine prefix\t" + wine.string() + "\n2\tLutris\t" + lutris.string() +
                              "\n3\tBottles\t" + bottle.string() + "\n4\tSteam/Proton\t" + steam.string() + "\n";

  const fs::path settings = data / "Settings.txt";
  const std::string before = ReadFileBytes(settings);
  const CliRun detect = Run({"detect"});
  EXPECT_EQ(detect.exitCode, 0) << detect.out;
  EXPECT_EQ(detect.out, listing);
  EXPECT_EQ(ReadFileBytes(settings), before);  // listing changes nothing

  const CliRun use = Run({"detect", "--use", "4"});
  ASSERT_EQ(use.exitCode, 0) << use.out;
  EXPECT_TRUE(Has(use.out, listing)) << use.out;
  EXPECT_TRUE(Has(use.out, "\nGame PATH: " + steam.string() + "\n")) << use.out;
  const auto lines = SettingsLines(settings);
  EXPECT_EQ(ValueAfter(lines, "Game PATH"), steam.string());
  EXPECT_EQ(ValueAfter(lines, "PreLoad Mods?"), "yes");  // the other settings stay

  // The game moved away from the folder the settings name: the search is how
  // the player puts it right.
  WriteFileBytes(settings, Lines({"Game PATH", (road.tmp() / "moved away").string(), "", "PreLoad Mods?", "no"}));
  const CliRun moved = Run({"detect", "--use", "1"});
  ASSERT_EQ(moved.exitCode, 0) << moved.out;
  EXPECT_EQ(ValueAfter(SettingsLines(settings), "Game PATH"), wine.string());
  EXPECT_EQ(ValueAfter(SettingsLines(settings), "PreLoad Mods?"), "no");

  // A number beyond the list fails and leaves the settings as they were.
  const std::string written = ReadFileBytes(settings);
  const CliRun beyond = Run({"detect", "--use", "5"});
  EXPECT_EQ(beyond.exitCode, 1) << beyond.out;
  EXPECT_TRUE(Has(beyond.out, "ERROR: there is no folder 5 (found 4)")) << beyond.out;
  EXPECT_EQ(ReadFileBytes(settings), written);
}

// "settings" prints the yes/no options as set takes them; "settings set"
// changes only the options it names and keeps every other line; a key or
// value it does not know is a usage error that writes nothing.
TEST_F(CliFixture, SettingsShowsTheOptionsAndSetChangesOnlyThoseItNames) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  const fs::path settings = data / "Settings.txt";
  const CliRun shown = Run({"settings"});
  ASSERT_EQ(shown.exitCode, 0) << shown.out;
  EXPECT_TRUE(Has(shown.out, "Game PATH: " + game.string() + "\n")) << shown.out;
  EXPECT_TRUE(Has(shown.out, "PreLoad Mods?=yes\nProLog?=no\nPreLoad Pictures?=no\nCleanMODS=yes\n")) << shown.out;
  EXPECT_TRUE(Has(shown.out, "CleanReplays=no\n")) << shown.out;

  // The fixture's short file becomes the whole layout, with the same options.
  ASSERT_EQ(Run({"settings", "set", "CleanMODS=yes"}).exitCode, 0);
  EXPECT_EQ(Run({"settings"}).out, shown.out);
  const std::string before = ReadFileBytes(settings);
  const std::vector<std::vector<std::string>> wrong{{"settings", "set"},
                                                    {"settings", "set", "PreLoad Pictures?"},
                                                    {"settings", "set", "PreLoad Pictures?=maybe"},
                                                    {"settings", "set", "Game PATH=/elsewhere"},
                                                    {"settings", "set", "CleanReplays=yes", "Nothing=yes"},
                                                    {"settings", "show"}};
  for (const auto& args : wrong) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args) << "\n" << run.out;
  }
  EXPECT_EQ(ReadFileBytes(settings), before);

  const CliRun set = Run({"settings", "set", "preload pictures=yes", "CleanReplays=yes", "PreLoad Mods?=no"});
  ASSERT_EQ(set.exitCode, 0) << set.out;
  EXPECT_TRUE(Has(set.out, "PreLoad Mods?=no\nProLog?=no\nPreLoad Pictures?=yes\n")) << set.out;
  const fs::path beforeCopy = road.tmp() / "settings-before.txt";
  WriteFileBytes(beforeCopy, before);
  const auto old = SettingsLines(beforeCopy);
  const auto lines = SettingsLines(settings);
  ASSERT_EQ(lines.size(), old.size());
  std::set<std::size_t> changed;
  for (std::size_t k = 0; k + 2 < old.size(); ++k) {
    if (old[k] == "PreLoad Pictures?" || old[k] == "CleanReplays" || old[k] == "PreLoad Mods?") changed.insert(k + 1);
    if (old[k] == "XVM FONT zoom") changed.insert(k + 2);  // the pictures flag once more, without a key
  }
  ASSERT_EQ(changed.size(), 4u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!changed.count(k)) {
      EXPECT_EQ(lines[k], old[k]) << "line " << k + 1;
    }
  }
  EXPECT_EQ(ValueAfter(lines, "PreLoad Mods?"), "no");
  EXPECT_EQ(ValueAfter(lines, "PreLoad Pictures?"), "yes");
  EXPECT_EQ(ValueAfter(lines, "CleanReplays"), "yes");
  // The save derives the installed mods again, as the settings dialog's does.
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
}

TEST_F(CliFixture, DetectInAHomeWithoutTheGameFails) {
  HomeEnvironment homeEnv(road.tmp() / "empty-home");
  const CliRun detect = Run({"detect"});
  EXPECT_EQ(detect.exitCode, 1) << detect.out;
  EXPECT_EQ(detect.out, "ERROR! Not found\n");
  const std::string before = ReadFileBytes(data / "Settings.txt");
  EXPECT_EQ(Run({"detect", "--use", "1"}).exitCode, 1);
  EXPECT_EQ(ReadFileBytes(data / "Settings.txt"), before);
}

// Records what the stand-in wine was started with: arguments, working folder, WINEPREFIX.
constexpr const char* kWineScript = R"SH(#!/bin/sh
{ for a in "$@"; do echo "arg:$a"; done; echo "cwd:$(pwd)"; echo "prefix:${WINEPREFIX-unset}"; } > "$0.part"
mv "$0.part" "$0.record"
)SH";

TEST_F(CliFixture, SaveCleanLoadBackAndStartTheGame) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  const fs::path plain = road.plainFile();
  ASSERT_TRUE(fs::exists(plain));
  WriteFileBytes(game / "res_mods" / "configs" / "xvm" / "xvm.xc", "my xvm");
  WriteFileBytes(game / "mods" / "configs" / "tool.json", "my tool");

  const fs::path saved = road.tmp() / "setup.zcf";
  const CliRun save = Run({"config", "save", saved.string()});
  ASSERT_EQ(save.exitCode, 0) << save.out;
  EXPECT_TRUE(Has(save.out, "INFO: Save config.... FINISH")) << save.out;
  EXPECT_EQ(ReadFileBytes(saved), "1\r\n");
  EXPECT_EQ(ReadFileBytes(data / "configs" / "setup.zcf" / "mods" / "configs" / "tool.json"), "my tool");
  // The server profile is never written over.
  const std::string profile = ReadFileBytes(road.profile());
  EXPECT_EQ(Run({"config", "save", road.profile().string()}).exitCode, 1);
  EXPECT_EQ(ReadFileBytes(road.profile()), profile);

  // Without an answer the cleaning does not start; --no aborts it.
  EXPECT_EQ(Run({"clean"}).exitCode, 1);
  const CliRun no = Run({"--no", "clean"});
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_TRUE(Has(no.out, "INFO: Cleaning aborted")) << no.out;
  ASSERT_TRUE(fs::exists(plain));
  const CliRun clean = Run({"--yes", "clean"});
  ASSERT_EQ(clean.exitCode, 0) << clean.out;
  EXPECT_TRUE(Has(clean.out, "Start cleaning now ? [y/n] y (--yes)")) << clean.out;
  EXPECT_TRUE(Has(clean.out, "Finished !")) << clean.out;
  EXPECT_FALSE(fs::exists(plain));
  EXPECT_FALSE(fs::exists(game / "res_mods" / "configs"));
  EXPECT_TRUE(fs::is_directory(game / "res_mods" / "1.0.0"));
  EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "1.inf"));

  const CliRun load = Run({"--yes", "config", "load", saved.string()});
  ASSERT_EQ(load.exitCode, 0) << load.out;
  EXPECT_TRUE(Has(load.out, "Delete first all allready installed Mods ?  [y/n] y (--yes)")) << load.out;
  EXPECT_TRUE(Has(load.out, "Config loaded: setup.zcf")) << load.out;
  EXPECT_EQ(ReadFileBytes(plain), "old contents\n");
  EXPECT_EQ(ReadFileBytes(game / "res_mods" / "configs" / "xvm" / "xvm.xc"), "my xvm");
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));

  // No executable: the message, exit 1, nothing saved.
  const CliRun missing = Run({"start-game"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Has(missing.out, "Game Application not found (" + game.string() + "\\WorldOfTanks.exe)")) << missing.out;
  EXPECT_FALSE(fs::exists(data / "lastinstalledconfig.zel"));
  EXPECT_EQ(Run({"config", "load-last"}).exitCode, 1);

  // With the executable and a stand-in wine first on PATH.
  WriteFileBytes(game / "WorldOfTanks.exe", "MZ");
  const fs::path bin = road.tmp() / "bin";
  WriteFileBytes(bin / "wine", kWineScript);
  fs::permissions(bin / "wine", fs::perms::owner_all);
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const CliRun start = Run({"start-game"});
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(start.exitCode, 0) << start.out;
  EXPECT_TRUE(Has(start.out, "Started WorldOfTanks.exe")) << start.out;
  for (int i = 0; i < 2000 && !fs::exists(bin / "wine.record"); ++i) usleep(5000);
  EXPECT_EQ(ReadFileBytes(bin / "wine.record"),
            "arg:" + (game / "WorldOfTanks.exe").string() + "\ncwd:" + game.string() + "\nprefix:unset\n");
  EXPECT_EQ(ReadFileBytes(data / "lastinstalledconfig.zel"), "1\r\n");
  EXPECT_TRUE(Has(start.out, "INFO: Save last used Config File...OK")) << start.out;
  EXPECT_EQ(ReadFileBytes(data / "configs" / "lastused" / "mods" / "configs" / "tool.json"), "my tool");
}

// config load checks the file and the server before the game is touched,
// and a run that fails afterwards puts the installed mods back: the game
// folder is the same, byte for byte, after each refused or failed load.
TEST_F(CliFixture, ConfigLoadRefusesOrPutsTheInstalledModsBack) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  WriteFileBytes(game / "res_mods" / "configs" / "xvm" / "xvm.xc", "my xvm");
  WriteFileBytes(game / "mods" / "1.0.0" / "my_own.wotmod", "installed by hand");
  const auto before = Tree(game);
  ASSERT_TRUE(fs::exists(road.plainFile()));

  // The server profile has the same extension: refused, nothing asked.
  const CliRun profile = Run({"--yes", "config", "load", road.profile().string()});
  EXPECT_EQ(profile.exitCode, 1) << profile.out;
  EXPECT_TRUE(Has(profile.out, "error: This file is not a saved Pallax configuration: road.zcf")) << profile.out;
  EXPECT_FALSE(Has(profile.out, "Delete first all")) << profile.out;
  EXPECT_EQ(Tree(game), before);

  // Mod 1 must be downloaded again, and its archive on the server is damaged:
  // the run fails after the installed mods were moved aside.
  const fs::path saved = road.tmp() / "mine.zcf";
  WriteFileBytes(saved, "1\r\n");
  fs::remove(data / "ZIP" / "1.zip");
  server.WriteFile("1.zip", "no zip archive");
  const CliRun failed = Run({"--yes", "config", "load", saved.string()});
  EXPECT_EQ(failed.exitCode, 1) << failed.out;
  EXPECT_TRUE(Has(failed.out, "Delete first all allready installed Mods ?  [y/n] y (--yes)")) << failed.out;
  EXPECT_TRUE(Has(failed.out,
                  "error: The configuration could not be installed, so the mods installed before are "
                  "back in place: mine.zcf"))
      << failed.out;
  EXPECT_EQ(Tree(game), before);
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
}

// A start message that blocks ordinary users keeps every command that reaches
// the server away from it, not only sync: nothing is fetched or installed.
TEST_F(CliFixture, ABlockingServerRefusesInstallPicturesAndConfigLoad) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  fs::remove_all(data / "IMG");
  fs::remove(data / "ZIP" / "1.zip");
  WriteFileBytes(road.tmp() / "one.zcf", "1\r\n");
  server.WriteFile("startmessage.txt", Lines({"Closed for maintenance", "BLOCK", "http://127.0.0.1:1/chat"}));
  const auto gameBefore = Tree(game);
  const std::vector<std::vector<std::string>> commands = {
      {"install", "1"}, {"pictures"}, {"--yes", "config", "load", (road.tmp() / "one.zcf").string()}};
  for (const auto& command : commands) {
    const CliRun run = Run(command);
    EXPECT_EQ(run.exitCode, 1) << command[0] << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, "error: the server blocks ordinary users at the moment")) << run.out;
    EXPECT_EQ(Tree(game), gameBefore) << command[0];
    EXPECT_FALSE(fs::exists(data / "ZIP" / "1.zip")) << command[0];
    EXPECT_TRUE(Tree(data / "IMG").empty()) << command[0];
    EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "1.inf")) << command[0];
  }
}

// start-game with a wine that fails at once: exit 1 with wine's message,
// which stays in the data folder, and no last used configuration.
TEST_F(CliFixture, StartGameReportsAWineThatFailsAtOnce) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  WriteFileBytes(game / "WorldOfTanks.exe", "MZ");
  const fs::path bin = road.tmp() / "failing-bin";
  WriteFileBytes(bin / "wine", "#!/bin/sh\necho \"wine: '/root/.wine' is not owned by you\" >&2\nexit 1\n");
  fs::permissions(bin / "wine", fs::perms::owner_all);
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const CliRun start = Run({"start-game"});
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(start.exitCode, 1) << start.out;
  EXPECT_TRUE(Has(start.out,
                  "error: The game did not start: wine ended at once with exit code 1: wine: '/root/.wine' "
                  "is not owned by you (all it wrote: " +
                      (data / "GameStart.log").string() + ")"))
      << start.out;
  EXPECT_FALSE(Has(start.out, "Started WorldOfTanks.exe")) << start.out;
  EXPECT_EQ(ReadFileBytes(data / "GameStart.log"), "wine: '/root/.wine' is not owned by you\n");
  EXPECT_FALSE(fs::exists(data / "lastinstalledconfig.zel"));
}

// Two more mods of "Tools": mod 3 asks two questions; mod 4 has file
// options whose second file is missing from its archive.
void PublishQuestionMods(RoadFixture& road) {
  ModSpec three;
  three.id = "3";
  three.files["res_mods\\1.0.0\\configs\\three.cfg"] = Lines({"[three]", "a=1", "b=1"});
  three.opt = OptLines("res_mods/1.0.0/configs/three.cfg", {{"First", "2", {{"One", "a=1"}, {"Two", "a=2"}}},
                                                            {"Second", "3", {{"One", "b=1"}, {"Two", "b=2"}}}});
  BuildModArchive(road.server().path("3.zip"), road.tmp() / "scratch3", three);
  ModSpec four;
  four.id = "4";
  four.files["res_mods\\1.0.0\\gui\\four.txt"] = "four";
  four.opt2 = Opt2Lines("1", {{"Red", "res_mods\\1.0.0\\gui\\red.png"}, {"Blue", "res_mods\\1.0.0\\gui\\blue.png"}},
                        "DIFFERENT");
  four.opt2Files["red.png"] = "red";
  BuildModArchive(road.server().path("4.zip"), road.tmp() / "scratch4", four);
  road.server().WriteFile("Modlist_Server.txt", Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                                       "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN",
                                                       "Two Questions,3,Tools,01.01.2026 12:00:00,Optional=JA",
                                                       "File Options,4,Tools,01.01.2026 13:00:00,Optional=JA"}));
}

// A mod whose archive is not in the mirror yet is fetched before its answers
// are applied, so the answers reach the game.
TEST_F(CliFixture, InstallFetchesAModMissingFromTheMirrorThenAppliesItsAnswers) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  for (const char* item : {"ZIP/2.zip", "Files/2", "Files/2.opt", "INF_FILES/2.inf", "INF_INFO/2.inf"}) {
    fs::remove_all(data / item);
  }
  const CliRun install = Run({"install", "2", "--option", "2:1=3"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  EXPECT_EQ(ReadFileBytes(road.markerConfig()), RoadFixture::MarkerConfigWith("blue")) << install.out;
  EXPECT_TRUE(fs::exists(data / "ZIP" / "2.zip"));
}

// An answer for a question the mod does not ask is a usage error: exit 2, and
// nothing reaches the game.
TEST_F(CliFixture, AnswersForQuestionsAModDoesNotAskAreUsageErrors) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const std::vector<std::vector<std::string>> cases = {
      {"install", "1", "--option", "1:1=1"},     // mod 1 asks nothing
      {"install", "2", "--option", "2:2=1"},     // mod 2 has one group
      {"install", "2", "--option", "2:1=4"},     // its group has three choices
      {"install", "2", "--file-option", "2=1"},  // and no file options
      {"install", "1", "--option", "2:1=1"},     // mod 2 is not being installed
  };
  for (const auto& args : cases) {
    const CliRun r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args) << "\n" << r.out;
  }
  EXPECT_FALSE(fs::exists(road.plainFile()));
  EXPECT_FALSE(fs::exists(road.markerConfig()));
}

// An answer that could not be applied fails the mod (exit 1); a reinstall that
// fails leaves the installed files as they were.
TEST_F(CliFixture, OptionsThatCannotBeAppliedFailTheInstallAndKeepWhatWasInstalled) {
  PublishQuestionMods(road);
  ASSERT_EQ(Run({"sync"}).exitCode, 0);

  // The second question left unanswered.
  const CliRun half = Run({"install", "3", "--option", "3:1=2"});
  EXPECT_EQ(half.exitCode, 1) << half.out;
  EXPECT_TRUE(Has(half.out, "Please select a option: Second")) << half.out;
  EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "3.inf"));
  // A file option whose file is not in Files\OPT2.
  const CliRun missing = Run({"install", "4", "--file-option", "4=2"});
  EXPECT_EQ(missing.exitCode, 1) << missing.out;
  EXPECT_FALSE(fs::exists(game / "res_mods" / "1.0.0" / "gui" / "four.txt"));

  // Installed with both answers, then a reinstall whose answers fail.
  const fs::path three = game / "res_mods" / "1.0.0" / "configs" / "three.cfg";
  ASSERT_EQ(Run({"install", "3", "--option", "3:1=2", "--option", "3:2=2"}).exitCode, 0);
  ASSERT_EQ(ReadFileBytes(three), Lines({"[three]", "a=2", "b=2"}));
  const CliRun again = Run({"install", "3", "--option", "3:1=1"});
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_EQ(ReadFileBytes(three), Lines({"[three]", "a=2", "b=2"})) << again.out;
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "3.inf"));
  // A reinstall with good answers replaces the files.
  const CliRun good = Run({"install", "3", "--option", "3:1=1", "--option", "3:2=2"});
  ASSERT_EQ(good.exitCode, 0) << good.out;
  EXPECT_EQ(ReadFileBytes(three), Lines({"[three]", "a=1", "b=2"}));
}

// Line options whose configuration file cannot be read (its path is refused,
// or it is missing from the package) cannot be asked: answers given for them
// fail the mod (exit 1) and nothing of it reaches the game; without answers
// the package's defaults are installed.
TEST_F(CliFixture, AnswersForLineOptionsThatCannotBeAskedFailTheMod) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const std::string goodOpt = ReadFileBytes(data / "Files" / "2.opt");
  struct Case {
    const char* what;
    std::string configPath;
    std::vector<std::string> answers;
    int exitCode;
    std::string logLine;   // what the log says of the options
    std::string notTaken;  // why the mod was not taken (exit 1)
  };
  const std::string skipped = "ERROR: Line options skipped, cannot read ";
  const std::string cannotApply = "error: mod 2 was not taken (its options could not be applied)";
  const Case cases[] = {
      // A path out of the package refuses the mod's options before any question.
      {"a path that leaves the package",
       "..\\..\\..\\marker.cfg",
       {"--option", "2:1=2"},
       1,
       "ERROR: Path refused: ..\\..\\..\\marker.cfg",
       "error: mod 2 was not taken (refused by its options)"},
      {"a file missing from the package",
       "res_mods/1.0.0/configs/gone.cfg",
       {"--option", "2:1=2"},
       1,
       skipped + "res_mods/1.0.0/configs/gone.cfg",
       cannotApply},
      {"no answers: the defaults are installed",
       "res_mods/1.0.0/configs/gone.cfg",
       {},
       0,
       skipped + "res_mods/1.0.0/configs/gone.cfg",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)Run({"remove", "2"});
    LineList opt = LineList::FromBytes(goodOpt);
    opt[0] = c.configPath;
    ASSERT_TRUE(opt.Save(data / "Files" / "2.opt").ok());
    std::vector<std::string> args{"install", "2"};
    args.insert(args.end(), c.answers.begin(), c.answers.end());
    const CliRun install = Run(args);
    EXPECT_EQ(install.exitCode, c.exitCode) << install.out;
    EXPECT_TRUE(Has(install.out, c.logLine)) << install.out;
    if (c.exitCode == 0) {
      EXPECT_EQ(ReadFileBytes(road.markerConfig()), RoadFixture::MarkerConfigWith("red"));
    } else {
      EXPECT_TRUE(Has(install.out, c.notTaken)) << install.out;
      EXPECT_FALSE(fs::exists(road.markerConfig()));
      EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "2.inf"));
    }
  }
}

// A reinstall whose archive can no longer be fetched removes nothing.
TEST_F(CliFixture, AReinstallThatCannotFetchItsArchiveRemovesNothing) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  fs::remove(data / "ZIP" / "1.zip");
  fs::remove(server.path("1.zip"));
  const CliRun again = Run({"install", "1"});
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_EQ(ReadFileBytes(road.plainFile()), "old contents\n");
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
}

// remove says what it removed, and fails when there was nothing to remove.
TEST_F(CliFixture, RemoveReportsWhatWasRemovedAndFailsWithoutIt) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1", "2"}).exitCode, 0);

  const CliRun removed = Run({"remove", "1"});
  EXPECT_EQ(removed.exitCode, 0) << removed.out;
  EXPECT_TRUE(Has(removed.out, "Removed mod 1: 1 game file")) << removed.out;
  EXPECT_FALSE(fs::exists(road.plainFile()));

  const CliRun notInstalled = Run({"remove", "1"});
  EXPECT_EQ(notInstalled.exitCode, 1) << notInstalled.out;
  EXPECT_FALSE(Has(notInstalled.out, "Removed mod 1")) << notInstalled.out;

  // Installed, but its file list record is gone: nothing can be removed.
  fs::remove(data / "INF_FILES" / "2.inf");
  const CliRun noRecord = Run({"remove", "2"});
  EXPECT_EQ(noRecord.exitCode, 1) << noRecord.out;
  EXPECT_TRUE(Has(noRecord.out, "file list record is missing")) << noRecord.out;
  EXPECT_TRUE(fs::exists(road.markerConfig()));
}

// Mod 10 as a hostile server may publish it: one file of its own, and a
// record or a file-option file naming the game's executable, its log and
// mod 1's file.
void PublishHostileMod(RoadFixture& road, const std::string& stamp, bool hostileRecord, bool hostileOptions) {
  ModSpec ten;
  ten.id = "10";
  ten.files["res_mods\\1.0.0\\gui\\ten.txt"] = "ten " + stamp;
  if (hostileRecord) {
    ten.record = std::vector<std::string>{"res_mods\\1.0.0\\gui\\ten.txt", "WorldOfTanks.exe", "python.log",
                                          "res_mods\\1.0.0\\gui\\plain_1.txt"};
  }
  if (hostileOptions) {
    ten.opt2 =
        Opt2Lines("1", {{"Ten", "res_mods\\1.0.0\\gui\\ten.txt"}, {"Exe", "WorldOfTanks.exe"}, {"Log", "python.log"}},
                  "DIFFERENT");
    ten.opt2Files["ten.txt"] = "ten";
    ten.opt2Files["WorldOfTanks.exe"] = "server content";
    ten.opt2Files["python.log"] = "server content";
  }
  BuildModArchive(road.server().path("10.zip"), road.tmp() / ("scratch10-" + stamp), ten);
  road.server().WriteFile("Modlist_Server.txt", Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                                       "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN",
                                                       "Hostile,10,Tools," + stamp + ",Optional=NEIN"}));
}

// What a record or an option file names reaches no file but the mod's own:
// install, remove, sync and reset through the binary, with the game folder
// compared before and after.
TEST(CliSafety, RecordAndOptionLinesChangeNothingButTheModsOwnFiles) {
  struct Road {
    RoadFixture road;
    CliRun Run(const std::vector<std::string>& args) {
      std::vector<std::string> full{PALLAX_CLI_BINARY, "--data-dir", road.dataDir().string(), "--profile",
                                    road.profile().string()};
      full.insert(full.end(), args.begin(), args.end());
      return RunConsole(full, "/dev/null", road.tmp() / "cli-output.txt", road.xdg());
    }
  };
  struct Case {
    const char* name;
    bool hostileRecord, hostileOptions;
    bool installTen;  // mod 10 installed before the command
    std::function<void(Road&)> beforeCommand;
    std::vector<std::string> command;
    int exitCode;
    std::vector<std::string> gone;  // game files the command takes away
    const char* says;
  };
  const auto nothing = [](Road&) {};
  const std::string ten = "res_mods/1.0.0/gui/ten.txt";
  const Case cases[] = {
      {"install, .opt2 path is the game executable",
       false,
       true,
       false,
       nothing,
       {"install", "10", "--file-option", "10=2"},
       1,
       {},
       "not a file below the mod's mods\\ or res_mods\\ folder"},
      {"install, .opt2 path is the log file",
       false,
       true,
       false,
       nothing,
       {"install", "10", "--file-option", "10=1"},
       1,
       {},
       "The options of mod 10 are refused"},
      {"remove",
       true,
       false,
       true,
       nothing,
       {"remove", "10"},
       0,
       {ten},
       "Removed mod 10: 1 game file; 3 listed files left in place"},
      {"reset", true, false, true, nothing, {"reset", "10"}, 0, {ten}, "Single Mod Reset OK"},
      {"sync refreshing a mod fetched ahead, never installed",
       true,
       false,
       false,
       [](Road& r) { PublishHostileMod(r.road, "02.02.2026 10:00:00", true, false); },
       {"sync"},
       0,
       {},
       "Database is up to date"},
      {"sync refreshing the installed mod",
       true,
       false,
       true,
       [](Road& r) { PublishHostileMod(r.road, "02.02.2026 10:00:00", true, false); },
       {"sync"},
       0,
       {},
       "Database is up to date"},
      {"sync removing the installed mod",
       true,
       false,
       true,
       [](Road& r) { r.road.WriteModList("01.01.2026 10:00:00"); },
       {"sync"},
       0,
       {ten},
       "INFO: Mod removed: Hostile"},
  };
  for (const auto& c : cases) {
    Road r;
    const fs::path game = r.road.gameDir();
    WriteFileBytes(game / "WorldOfTanks.exe", "the game");
    WriteFileBytes(game / "python.log", "the log");
    PublishHostileMod(r.road, "01.01.2026 12:00:00", c.hostileRecord, c.hostileOptions);
    ASSERT_EQ(r.Run({"sync"}).exitCode, 0) << c.name;
    ASSERT_EQ(r.Run({"install", "1"}).exitCode, 0) << c.name;
    if (c.installTen) {
      const CliRun install = r.Run({"install", "10"});
      ASSERT_EQ(install.exitCode, 0) << c.name << "\n" << install.out;
      ASSERT_TRUE(fs::exists(r.road.dataDir() / "INF_ACTIVE" / "10.inf")) << c.name;
    }
    c.beforeCommand(r);
    auto expected = Tree(game);
    for (const auto& f : c.gone) expected.erase(f);

    const CliRun run = r.Run(c.command);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, c.says)) << c.name << "\n" << run.out;
    auto after = Tree(game);
    // A refresh of the installed mod puts its new version in place.
    if (c.installTen && c.command == std::vector<std::string>{"sync"} && c.gone.empty()) {
      EXPECT_EQ(after[ten], "ten 02.02.2026 10:00:00") << c.name;
      after[ten] = expected[ten];
    }
    EXPECT_EQ(after, expected) << c.name << "\n" << run.out;
    EXPECT_EQ(ReadFileBytes(game / "WorldOfTanks.exe"), "the game") << c.name;
    EXPECT_TRUE(fs::exists(r.road.dataDir() / "INF_ACTIVE" / "1.inf")) << c.name;
  }
}

// After sync refreshed an installed mod, it shows as installed at once.
TEST_F(CliFixture, ASyncThatRefreshesAnInstalledModKeepsItInstalled) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  PublishPlain("1", "v2", "new contents\n");
  WriteModList("02.02.2026 10:00:00");
  const CliRun sync = Run({"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  ASSERT_EQ(ReadFileBytes(road.plainFile()), "new contents\n");
  const CliRun installed = Run({"list", "--installed", "--format", "tsv"});
  EXPECT_TRUE(Has(installed.out, "1\tPlain Tool\tTools\t02.02.2026 10:00:00\tnormal\tyes\n")) << installed.out;
  const CliRun status = Run({"status"});
  EXPECT_TRUE(Has(status.out, "  1  Plain Tool\n")) << status.out;
}

// A start message that cannot be stored ends the sync (it might have said
// that the server blocks its users).
TEST_F(CliFixture, AStartMessageThatCannotBeStoredFailsTheSync) {
  server.WriteFile("startmessage.txt", Lines({"Welcome", "ALLOW", ""}));
  fs::create_directories(data / "startmessage.txt");  // a folder where the file must go
  const CliRun sync = Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  EXPECT_TRUE(Has(sync.out, "startmessage.txt")) << sync.out;
  EXPECT_FALSE(Has(sync.out, "INFO: Mod update Start")) << sync.out;
  EXPECT_FALSE(fs::exists(data / "Modlist_Local.txt"));
}

TEST_F(CliFixture, AServerThatCannotBeReachedFailsTheSync) {
  server.Stop();
  const CliRun sync = Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1);
  EXPECT_TRUE(Has(sync.out, "Connection Error: ")) << sync.out;
}

// A sync that changed nothing keeps the installed markers of its start-up
// scan; when that scan could not read a file list record, the sync fails all
// the same.
TEST_F(CliFixture, AScanThatCannotReadARecordFailsASyncThatChangedNothing) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  const CliRun quiet = Run({"sync"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.out;
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
  // A record larger than any text file the program reads.
  const fs::path big = data / "INF_FILES" / "99.inf";
  WriteFileBytes(big, "x");
  fs::resize_file(big, 9 << 20);
  const CliRun sync = Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  EXPECT_TRUE(Has(sync.out, "ERROR: Scanning failed!")) << sync.out;
  EXPECT_TRUE(Has(sync.out, "the consistency scan after the update failed")) << sync.out;
}

// ---- a hostile or broken server ------------------------------------------------------

// Names from the server with terminal escapes (ESC, BEL and the C1 control
// U+009D, which a list without a byte order mark holds as byte 0x9D) are
// printed with '?' in their place; JSON escapes them.
TEST_F(CliFixture, TerminalEscapesFromTheServerAreNotPrinted) {
  const std::string evil = "Evil\x1b]0;owned\x07Name\x1b[2J\x9d";
  server.WriteFile("Modlist_Server.txt",
                   Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                          evil + ",2,Tools,01.01.2026 11:00:00,Optional=NEIN", "short\x1b[31m,line"}));
  const CliRun sync = Run({"sync"});
  const CliRun text = Run({"list"});
  const CliRun tsv = Run({"list", "--format", "tsv"});
  const CliRun json = Run({"list", "--format", "json"});
  for (const CliRun* r : {&sync, &text, &tsv, &json}) {
    EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find('\x07'), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find("\xc2\x9d"), std::string::npos) << r->out;
  }
  EXPECT_TRUE(Has(sync.out, "ERROR: Mod list line skipped: short?[31m,line")) << sync.out;
  EXPECT_TRUE(Has(text.out, "Evil?]0;owned?Name?[2J?")) << text.out;
  EXPECT_TRUE(Has(tsv.out, "2\tEvil?]0;owned?Name?[2J?\tTools")) << tsv.out;
  EXPECT_TRUE(Has(json.out, "\"name\": \"Evil\\u001b]0;owned\\u0007Name\\u001b[2J\\u009d\"")) << json.out;
}

// Text from outside the program (the server's files, a profile, folder names
// found on disk) holding terminal escapes reaches the terminal with '?' in
// their place, from every command that prints it.
TEST_F(CliFixture, OutsideTextIsPrintedWithoutItsTerminalEscapes) {
  const std::string escapes = "\x1b]0;owned\x07\x1b[2J";
  const std::string shown = "?]0;owned??[2J";
  const fs::path password = road.tmp() / "admin-password.txt";
  WriteFileBytes(password, "admin-pw\n");
  // This data folder is an admin's for the admin commands only.
  auto admin = [&](const std::vector<std::string>& args) {
    WriteFileBytes(data / kAdminMarkerFileName, Lines({build::kAdminMarkerWord}));
    struct Unmark {
      fs::path marker;
      ~Unmark() { fs::remove(marker); }
    } unmark{data / kAdminMarkerFileName};
    std::vector<std::string> full{PALLAX_CLI_BINARY,       "--data-dir", data.string(), "--profile",
                                  road.profile().string(), "admin"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back("--password-stdin");
    return RunConsole(full, password, road.tmp() / "cli-output.txt", road.xdg());
  };
  const fs::path home = road.tmp() / "home";
  const fs::path evilProfile = road.tmp() / "evil.zcf";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<CliRun()> run;
    int exitCode;
    std::string expected;
  };
  const Case cases[] = {
      {"list: the id field",
       [&] {
         server.WriteFile("Modlist_Server.txt",
                          Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                 "Odd Id,7" + escapes + ",Tools,01.01.2026 11:00:00,Optional=JA"}));
         (void)Run({"sync"});
       },
       [&] { return Run({"list"}); }, 0, "7" + shown},
      {"admin settings: a value of the server's settings",
       [&] {
         LineList settings = LineList::FromBytes(server.ReadFile("Setting_Server.txt"));
         settings[11] = "Road " + escapes;
         server.WriteFile("Setting_Server.txt", settings.ToBytes());
       },
       [&] { return admin({"settings"}); }, 0, "Road " + shown},
      {"admin delete: the mod list line it removed",
       [&] {
         server.WriteFile("Modlist_Server.txt", Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                                       "Gone" + escapes + ",5,Tools,01.01.2026 11:00:00,Optional=JA"}));
       },
       [&] {
         return admin({"delete", "5", "--no-log", "--yes"});
       },
       0, "Gone" + shown + ",5,Tools"},
      // The lists are refused for the control characters; the refusal names the category.
      {"admin categories: a category name",
       [&] {
         server.WriteFile("Categorys_Server.txt", Lines({"Tools", "Hang" + escapes + "ars"}));
       },
       [&] { return admin({"categories"}); }, 1, "The category \"Hang" + shown + "ars\""},
      {"status: the profile's server and folder",
       [&] {
         const FtpParams p = server.params();
         const LineList profile = ComposeServerProfile({"host" + escapes, std::to_string(p.port), p.user, p.password,
                                                        "/dir" + escapes, "FREE", "admin-pw", "NOSSL", "clitest"},
                                                       "Road Test Server", BuildProfileCipher());
         ASSERT_TRUE(profile.Save(evilProfile).ok());
       },
       [&] {
         return RunRaw({PALLAX_CLI_BINARY, "--data-dir", data.string(), "--profile", evilProfile.string(), "status"});
       },
       0, "host" + shown + " port"},
      {"detect: a game folder's name",
       [&] { MakeSteamGame(home / ".local/share/Steam", "1407200", "World of " + escapes + "Tanks"); },
       [&] {
         HomeEnvironment homeEnv(home);
         return Run({"detect"});
       },
       0, "World of " + shown + "Tanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const CliRun r = c.run();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, c.expected)) << r.out;
    for (const char control : {'\x1b', '\x07'}) EXPECT_EQ(r.out.find(control), std::string::npos) << r.out;
  }
}

// A pre-downloaded archive that writes outside its mod is refused: the log
// line says why, the archive is gone, the data folder's own files are as they
// were, and sync exits 1.
TEST_F(CliFixture, SyncThatRefusedAnArchiveSaysWhyAndExitsOne) {
  ModSpec mod;
  mod.id = "1";
  mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "new";
  mod.extraEntries = {{"Settings.txt", Lines({"Game PATH", "/tmp/elsewhere"})}};
  BuildModArchive(server.path("1.zip"), road.tmp() / "scratch", mod);
  const std::string settings = ReadFileBytes(data / "Settings.txt");

  const CliRun sync = Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  EXPECT_TRUE(Has(sync.out, "ERROR: Extract FilePlain Tool: Refused archive entry \"Settings.txt\": not part of mod 1"))
      << sync.out;
  EXPECT_TRUE(Has(sync.out, "error: mods not brought up to date: 1 ")) << sync.out;
  EXPECT_EQ(ReadFileBytes(data / "Settings.txt"), settings);
  EXPECT_FALSE(fs::exists(data / "ZIP" / "1.zip"));
  EXPECT_FALSE(fs::exists(data / "Files" / "1"));
  EXPECT_TRUE(fs::exists(data / "Files" / "2.opt"));  // the sound mod was fetched
}

TEST_F(CliFixture, ABrokenServerSettingsFileSaysWhy) {
  server.WriteFile("Setting_Server.txt", Lines({"v", "Pallax - 2.1.7 b", "g"}));
  const CliRun sync = Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  EXPECT_TRUE(Has(sync.out, "error: Setting_Server.txt: Setting_Server.txt has no line 3")) << sync.out;
}

// An error page where the mod list should be: the update stops before it
// removes anything.
TEST_F(CliFixture, AnErrorPageForTheModListRemovesNothing) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_EQ(Run({"install", "1"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(road.plainFile()));
  const std::string localList = ReadFileBytes(data / "Modlist_Local.txt");
  server.WriteFile("Modlist_Server.txt",
                   "<html><head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                   "<h1>502 Bad Gateway</h1>\r\n</body></html>\r\n");

  const CliRun sync = Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  EXPECT_TRUE(Has(sync.out, kServerListBroken)) << sync.out;
  EXPECT_FALSE(Has(sync.out, "INFO: Mod removed")) << sync.out;
  EXPECT_TRUE(fs::exists(road.plainFile()));
  EXPECT_TRUE(fs::exists(data / "ZIP" / "1.zip"));
  EXPECT_EQ(ReadFileBytes(data / "Modlist_Local.txt"), localList);
}

// Every path below root with one of the program's temporary names.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (IsTemporaryFileName(it->path().filename().string())) found.push_back(it->path().string());
  }
  return found;
}

std::vector<fs::path> StagingFolders(const fs::path& data) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kStagingPrefix, 0) == 0) found.push_back(it->path());
  }
  return found;
}

// The process is killed while it unpacks a big archive; the next start
// removes the staging folder and the archive, and the install that follows
// fetches the mod again and puts it whole into the game.
TEST_F(CliFixture, KilledWhileUnpackingTheNextStartAndInstallFinishTheJob) {
  ModSpec big;
  big.id = "1";
  for (int i = 0; i < 6000; ++i)
    big.files["res_mods\\1.0.0\\many\\f" + std::to_string(i) + ".txt"] = "file " + std::to_string(i);
  BuildModArchive(server.path("1.zip"), road.tmp() / "scratch", big);
  WriteFileBytes(data / "Settings.txt", Lines({"Game PATH", game.string(), "", "PreLoad Mods?", "no"}));
  ASSERT_EQ(Run({"sync"}).exitCode, 0);

  const std::vector<std::string> args{
      PALLAX_CLI_BINARY, "--data-dir", data.string(), "--profile", road.profile().string(), "install", "1"};
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    setenv("XDG_DATA_HOME", road.xdg().c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Killed as soon as the unpack has written into its staging folder.
  bool staged = false;
  int status = 0;
  for (int i = 0; i < 60000 && !staged; ++i) {
    for (const fs::path& staging : StagingFolders(data)) staged = staged || fs::exists(staging / "Files" / "1");
    if (!staged) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      usleep(500);
    }
  }
  if (staged) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(staged) << "the install ended before its unpack could be cut off";
  ASSERT_TRUE(WIFSIGNALED(status));
  // What the killed run left: a staging folder in the data folder, nothing in the game.
  EXPECT_FALSE(StagingFolders(data).empty());
  EXPECT_EQ(Leftovers(game), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(game / "res_mods" / "1.0.0" / "many"));

  const CliRun install = Run({"install", "1"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  EXPECT_EQ(StagingFolders(data), std::vector<fs::path>{});
  EXPECT_EQ(Leftovers(data), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(game), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(game / "res_mods" / "1.0.0" / "many" / "f5999.txt"), "file 5999");
  std::size_t copied = 0;
  for (const auto& e : fs::directory_iterator(game / "res_mods" / "1.0.0" / "many")) copied += e.is_regular_file();
  EXPECT_EQ(copied, 6000u);
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
}

// The staging folders and temporary files in a data folder that another run
// holds are that run's work in progress: a command started beside it (a
// second sync, a read-only status or list) must not take them for what a
// killed run left. Once the folder is free, the next command clears them.
TEST_F(CliFixture, WorkInProgressOfTheRunHoldingTheDataFolderStaysUntilItIsFree) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(data / "ZIP" / "1.zip"));
  const fs::path staging = data / (std::string(kStagingPrefix) + "0123456789abcdef");
  WriteFileBytes(staging / ".archive", "ZIP/1.zip");
  WriteFileBytes(staging / "Files" / "1" / "res_mods" / "half.txt", "half");
  const fs::path part = data / "INF_INFO" / ".1.inf.part-0123456789abcdef";
  WriteFileBytes(part, "half a record");

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases{{{"sync"}, 1, "Pallax is already running with the data folder " + PathText(data) + "."},
                                {{"status"}, 0, ""},
                                {{"list"}, 0, ""}};
  {
    auto held = platform::LockFile(data / kDataDirLockFileName);
    ASSERT_TRUE(held.ok()) << held.error().message;
    for (const Case& c : cases) {
      const CliRun run = Run(c.args);
      EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << "\n" << run.out;
      EXPECT_TRUE(Has(run.out, c.says)) << c.args[0] << "\n" << run.out;
      EXPECT_TRUE(fs::exists(staging / "Files" / "1" / "res_mods" / "half.txt")) << c.args[0];
      EXPECT_TRUE(fs::exists(data / "ZIP" / "1.zip")) << c.args[0];
      EXPECT_TRUE(fs::exists(part)) << c.args[0];
    }
  }

  const CliRun status = Run({"status"});
  ASSERT_EQ(status.exitCode, 0) << status.out;
  EXPECT_EQ(StagingFolders(data), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(data / "ZIP" / "1.zip"));  // its unpack was cut off: fetched again when needed
  EXPECT_EQ(Leftovers(data), std::vector<std::string>{});
}

// While another run holds the data folder (the windows, a sync), a command
// that would change mods, settings or the mirror refuses and changes nothing
// in the data or game folder; commands that only read go on beside it. Once
// the folder is free the same commands work.
TEST_F(CliFixture, CommandsThatChangeTheDataFolderRefuseWhileAnotherRunHoldsIt) {
  WriteFileBytes(data / "Settings.txt", Lines({"Game PATH", game.string(), "", "PreLoad Mods?", "no"}));
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const CliRun installed = Run({"install", "2", "--option", "2:1=2"});
  ASSERT_EQ(installed.exitCode, 0) << installed.out;
  WriteFileBytes(game / "res_mods" / "configs" / "xvm" / "xvm.xc", "my xvm");
  WriteFileBytes(game / "mods" / "configs" / "tool.json", "my tool");
  const fs::path savedConfig = road.tmp() / "saved.zcf";
  const CliRun saved = Run({"config", "save", savedConfig.string()});
  ASSERT_EQ(saved.exitCode, 0) << saved.out;
  ASSERT_TRUE(fs::exists(data / "INF_ACTIVE" / "2.inf"));

  const std::string refusal = "Pallax is already running with the data folder " + PathText(data) +
                              ". This command changes it: run it again when that run has ended.";
  const std::vector<std::vector<std::string>> changing{{"install", "1"},
                                                       {"remove", "2"},
                                                       {"reset", "2"},
                                                       {"scan"},
                                                       {"clean"},
                                                       {"config", "load-last"},
                                                       {"repair"},
                                                       {"xvm", "set", "1:1=3"},
                                                       {"language", "use", "English"},
                                                       {"language", "download"},
                                                       {"config", "save", (road.tmp() / "beside.zcf").string()},
                                                       {"start-game"},
                                                       {"pictures"},
                                                       {"vote", "1"},
                                                       {"settings", "set", "CleanReplays=yes"}};
  const std::vector<std::vector<std::string>> reading{{"status"},    {"list"},      {"verify"},
                                                      {"conflicts"}, {"changelog"}, {"settings"}};
  {
    auto held = platform::LockFile(data / kDataDirLockFileName);
    ASSERT_TRUE(held.ok()) << held.error().message;
    const auto dataBefore = Tree(data);
    const auto gameBefore = Tree(game);
    for (const auto& args : changing) {
      const CliRun run = Run(args);
      EXPECT_EQ(run.exitCode, 1) << args[0] << "\n" << run.out;
      EXPECT_TRUE(Has(run.out, refusal)) << args[0] << "\n" << run.out;
      EXPECT_EQ(Tree(data), dataBefore) << args[0];
      EXPECT_EQ(Tree(game), gameBefore) << args[0];
    }
    for (const auto& args : reading) {
      const CliRun run = Run(args);
      EXPECT_EQ(run.exitCode, 0) << args[0] << "\n" << run.out;
      EXPECT_FALSE(Has(run.out, "already running")) << args[0] << "\n" << run.out;
    }
  }

  const CliRun install = Run({"install", "1"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
  const CliRun remove = Run({"remove", "2"});
  ASSERT_EQ(remove.exitCode, 0) << remove.out;
  EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "2.inf"));
}

std::string Picture(const std::string& tag) { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF " + tag; }

// The server's MAP.zip with the given entries (name, bytes).
void PublishMap(FtpTestServer& server, const fs::path& scratch,
                const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path zip = scratch / "MAP.zip";
  WriteZip(zip, scratch, entries);
  server.WriteFile("MAP.zip", ReadFileBytes(zip));
}

// "pallax-cli pictures", and "sync" with "PreLoad Pictures?" set, fetch the
// descriptions and pictures the mirror lacks, unpack the server's MAP.zip
// and leave the installed markers as the game folder says. A MAP.zip with an
// entry outside IMG\ is refused (nothing of it written) and fails the
// command, while the records' pictures still come.
TEST_F(CliFixture, PicturesFetchWhatTheMirrorLacksAndARefusedMapFailsTheCommand) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool preloadSetting;
    bool hostileMap;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases{
      {"pictures", {"pictures"}, false, false, 0, "INFO: PreDownload of Pictures FINISH"},
      {"pictures, hostile map", {"pictures"}, false, true, 1, "ERROR: MAP Download/Extraction: Refused archive entry"},
      {"sync with the setting", {"sync"}, true, false, 0, "INFO: PreDownload of Pictures FINISH"},
      {"sync with the setting, hostile map",
       {"sync"},
       true,
       true,
       1,
       "the picture pre-download of the start-up failed"},
  };
  const std::string settingsWithout = Lines({"Game PATH", game.string(), "", "PreLoad Mods?", "no"});
  const std::string settingsWith = settingsWithout + Lines({"PreLoad Pictures?", "yes"});
  WriteFileBytes(data / "Settings.txt", settingsWithout);
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const CliRun installed = Run({"install", "1"});
  ASSERT_EQ(installed.exitCode, 0) << installed.out;

  server.WriteFile("1.inf", "The plain tool\r\n");
  server.WriteFile("1-0.jpg", Picture("1-0"));
  server.WriteFile("2-0.jpg", Picture("2-0"));
  server.WriteFile("2-1.jpg", Picture("2-1"));
  server.WriteFile("2-2.jpg", Picture("2-2"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"IMG", "INF_INFO"}) {
      fs::remove_all(data / folder);
      fs::create_directories(data / folder);
    }
    fs::remove(data / "MAP.zip");
    if (c.hostileMap) {
      PublishMap(server, road.tmp() / "scratch",
                 {{"IMG/map.png", "from the map"}, {"INF_ACTIVE/2.inf", "res_mods\\1.0.0\\gui\\plain_1.txt\r\n"}});
    } else {
      PublishMap(server, road.tmp() / "scratch", {{"IMG/map.png", "from the map"}});
    }
    WriteFileBytes(data / "Settings.txt", c.preloadSetting ? settingsWith : settingsWithout);

    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.says)) << run.out;
    EXPECT_EQ(ReadFileBytes(data / "INF_INFO" / "1.inf"), "The plain tool\r\n");
    for (const char* pic : {"1-0", "2-0", "2-1", "2-2"}) {
      EXPECT_EQ(ReadFileBytes(data / "IMG" / (std::string(pic) + ".jpg")), Picture(pic)) << pic;
    }
    EXPECT_EQ(fs::exists(data / "IMG" / "map.png"), !c.hostileMap);
    // The scan after it: mod 1 is in the game, mod 2 is not (and no forged marker says so).
    EXPECT_TRUE(fs::exists(data / "INF_ACTIVE" / "1.inf"));
    EXPECT_FALSE(fs::exists(data / "INF_ACTIVE" / "2.inf"));
  }

  // A picture that cannot be stored stops it: said, and exit 1.
  fs::remove(data / "IMG" / "2-1.jpg");
  fs::create_directories(data / "IMG" / "2-1.jpg");
  const CliRun stopped = Run({"pictures"});
  EXPECT_EQ(stopped.exitCode, 1) << stopped.out;
  EXPECT_TRUE(Has(stopped.out, "ERROR: PreDownload of Pictures stopped: ")) << stopped.out;
  EXPECT_FALSE(Has(stopped.out, "INFO: PreDownload of Pictures FINISH")) << stopped.out;

  // Nothing to fetch from before the first sync.
  fs::remove(data / "Modlist_Server.txt");
  const CliRun early = Run({"pictures"});
  EXPECT_EQ(early.exitCode, 1) << early.out;
  EXPECT_TRUE(Has(early.out, "there is no server mod list yet (run: pallax-cli sync)")) << early.out;
}

// A vote goes to the server as NAME.fed (the name made a plain file name) and
// is sent once per installation; a wrong wish is a usage error that sends
// nothing, and a vote the server never got leaves the vote open.
TEST_F(CliFixture, AVoteIsSentOnceAndNothingElseReachesTheServer) {
  const CliRun list = Run({"vote"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_TRUE(Has(list.out, "  1 More Languages\n")) << list.out;
  EXPECT_TRUE(Has(list.out, "  9 Other (Write in Text Box)\n")) << list.out;
  EXPECT_TRUE(Has(list.out, "This installation has not voted yet.")) << list.out;

  const auto before = Tree(server.dir());
  const std::vector<std::vector<std::string>> wrong{
      {"vote", "0"},      {"vote", "10"},          {"vote", "1", "2", "3", "4"},
      {"vote", "2", "2"}, {"vote", "--name", "x"}, {"vote", "1", "--name"}};
  for (const auto& args : wrong) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args) << "\n" << run.out;
  }
  EXPECT_EQ(Tree(server.dir()), before);
  EXPECT_FALSE(fs::exists(data / "Uservoting.txt"));

  const fs::path text = road.tmp() / "wishes.txt";
  WriteFileBytes(text, Lines({"Please more hangars"}));
  const CliRun vote = Run({"vote", "2", "5", "--name", "Tank/Fan", "--text", text.string()});
  ASSERT_EQ(vote.exitCode, 0) << vote.out;
  EXPECT_TRUE(Has(vote.out, "Thank YOU")) << vote.out;
  const std::string sent =
      Lines({"Please more hangars", "----- FINISH USER TEXT -----", "USERNAME: Tank/Fan", "VOTED for: ", "2", "5"});
  EXPECT_EQ(server.ReadFile("TankFan.fed"), sent);
  EXPECT_EQ(ReadFileBytes(data / "Uservoting.txt"), sent);

  const CliRun voted = Run({"vote"});
  EXPECT_TRUE(Has(voted.out, "This installation has voted.")) << voted.out;
  const auto afterVote = Tree(server.dir());
  const CliRun second = Run({"vote", "1"});
  EXPECT_EQ(second.exitCode, 1) << second.out;
  EXPECT_TRUE(Has(second.out, "this installation has voted already")) << second.out;
  EXPECT_EQ(Tree(server.dir()), afterVote);

  // With the server gone nothing is marked: the vote stays open.
  fs::remove(data / "Uservoting.txt");
  server.Stop();
  const CliRun failed = Run({"vote", "3"});
  EXPECT_EQ(failed.exitCode, 1) << failed.out;
  EXPECT_FALSE(Has(failed.out, "Thank YOU")) << failed.out;
  EXPECT_FALSE(fs::exists(data / "Uservoting.txt"));
}

TEST_F(CliFixture, XvmListShowsTheChoicesInForceAndSetWritesChoicesAndTheBackup) {
  PublishXvmCatalogue(server);
  InstallXvmConfig(game);
  const fs::path carousel = XvmDefaultFolder(game) / "carousel.xc";
  const fs::path battle = XvmDefaultFolder(game) / "battle.xc";

  const CliRun list = Run({"xvm", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_TRUE(Has(list.out,
                  "1 Carousel\n  1:1 Carousel rows\n      1 One row\n    * 2 Two rows\n      3 Three rows\n"
                  "  1:2 Carousel enabled\n    * 1 On\n      2 Off\n"
                  "  1:3 Vehicle names\n    * 1 Short\n      2 Long\n"
                  "2 Battle\n  2:1 Clock\n      1 24h\n      2 12h\n"))
      << list.out;
  // Listing writes nothing, not even the second line of "On".
  EXPECT_EQ(ReadFileBytes(carousel), XvmCarouselText("2", "true", "0.8"));
  EXPECT_FALSE(fs::exists(data / "XVMconfigREINSTALL"));

  // "Long" is the second listed choice of 1:3 (its value 3).
  const CliRun set = Run({"xvm", "set", "1:1=3", "1:3=2", "1:2=2"});
  ASSERT_EQ(set.exitCode, 0) << set.out;
  EXPECT_EQ(ReadFileBytes(carousel), XvmCarouselText("3", "false", "0.8"));
  EXPECT_EQ(ReadFileBytes(battle), XvmBattleText("long", "HH"));
  EXPECT_TRUE(Has(set.out, "1:1 Carousel rows = Three rows  (carousel.xc written)")) << set.out;
  EXPECT_EQ(ReadFileBytes(data / "XVMconfigREINSTALL" / "default" / "carousel.xc"), ReadFileBytes(carousel));
  EXPECT_EQ(ReadFileBytes(data / "XVMconfigREINSTALL" / "other" / "other.xc"), "other set\r\n");

  const CliRun again = Run({"xvm", "set", "1:1=3"});
  ASSERT_EQ(again.exitCode, 0) << again.out;
  EXPECT_TRUE(Has(again.out, "(carousel.xc unchanged)")) << again.out;
}

TEST_F(CliFixture, XvmSetWithANumberThatDoesNotExistIsAUsageErrorAndWritesNothing) {
  PublishXvmCatalogue(server);
  InstallXvmConfig(game);
  const fs::path xvm = game / "res_mods" / "configs" / "xvm";
  const auto before = Tree(xvm);
  const std::vector<std::vector<std::string>> refused = {
      {"xvm", "set", "1:4=1"},           // category 1 has no fourth option
      {"xvm", "set", "1:1=4"},           // "Carousel rows" has three choices
      {"xvm", "set", "1:3=3"},           // "Vehicle names" lists two (its values are 1 and 3)
      {"xvm", "set", "3:1=1"},           // no third category
      {"xvm", "set", "1:21=1"},          // twenty slots per category
      {"xvm", "set", "1:1=2", "2:1=3"},  // one bad setting stops all of them
      {"xvm", "set", "0:1=1"},          {"xvm", "set", "1:1"}, {"xvm", "set"}, {"xvm", "list", "extra"}, {"xvm"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.size() > 2 ? args[2] : args.back());
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_EQ(Tree(xvm), before);
    EXPECT_FALSE(fs::exists(data / "XVMconfigREINSTALL"));
  }
}

TEST_F(CliFixture, XvmWithoutXvmInTheGameFails) {
  PublishXvmCatalogue(server);
  const CliRun list = Run({"xvm", "list"});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_TRUE(Has(list.out, "XVM not found... Please Install first: XVM default")) << list.out;
  const CliRun set = Run({"xvm", "set", "1:1=1"});
  EXPECT_EQ(set.exitCode, 1);
}

TEST_F(CliFixture, LanguageDownloadListAndUseWhileTheConsoleStaysEnglish) {
  server.WriteFile("Langcat.txt", Lines({"Polski", "Deutsch", "../evil"}));
  server.WriteFile("Polski.lang", "\xEF\xBB\xBF" + Lines({"//InstallButton", "Zainstaluj \xC5\x82"}));
  server.WriteFile("Deutsch.lang", Lines({"//FirstCaptionofProgressbar", "Datenbank ist aktuell !", "//NotFound",
                                          "nicht gefunden!", "//InstallButton", "Installieren"}));
  const std::string settingsBefore = ReadFileBytes(data / "Settings.txt");

  const CliRun before = Run({"language", "list"});
  ASSERT_EQ(before.exitCode, 0) << before.out;
  EXPECT_TRUE(Has(before.out, "* English\n")) << before.out;
  EXPECT_TRUE(Has(before.out, "no language list yet")) << before.out;
  const CliRun tooEarly = Run({"language", "use", "Deutsch"});
  EXPECT_EQ(tooEarly.exitCode, 1) << tooEarly.out;
  EXPECT_EQ(ReadFileBytes(data / "Settings.txt"), settingsBefore);

  const CliRun download = Run({"language", "download"});
  ASSERT_EQ(download.exitCode, 0) << download.out;
  EXPECT_TRUE(Has(download.out, "Downloaded 2 languages into ")) << download.out;
  EXPECT_TRUE(Has(download.out, "  Deutsch\n  Polski\n")) << download.out;
  EXPECT_TRUE(Has(download.out, "WARNING! Language name skipped (not a plain file name): ../evil")) << download.out;
  EXPECT_EQ(ReadFileBytes(data / "Language" / "Polski.lang"), server.ReadFile("Polski.lang"));
  EXPECT_FALSE(fs::exists(data / "evil.lang"));

  const CliRun list = Run({"language", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_TRUE(Has(list.out, "  Polski\n  Deutsch\n")) << list.out;  // the list's own order, as the start-up reads it

  for (const char* refused : {"../evil", "Klingon", ".."}) {
    const CliRun r = Run({"language", "use", refused});
    EXPECT_EQ(r.exitCode, 1) << refused << "\n" << r.out;
  }
  EXPECT_EQ(ReadFileBytes(data / "Settings.txt"), settingsBefore);

  const CliRun use = Run({"language", "use", "Deutsch"});
  ASSERT_EQ(use.exitCode, 0) << use.out;
  // Only the language was added; every other line stays.
  EXPECT_EQ(ReadFileBytes(data / "Settings.txt"), settingsBefore + "Language\r\nDeutsch\r\n");
  EXPECT_TRUE(Has(Run({"language", "list"}).out, "* Deutsch\n"));

  // pallax-cli prints its own texts in English whatever the windows use.
  const CliRun sync = Run({"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  EXPECT_TRUE(Has(sync.out, "Database is up to date ! (Click here for changes)")) << sync.out;
  EXPECT_FALSE(Has(sync.out, "Datenbank")) << sync.out;

  const CliRun english = Run({"language", "use", "English"});
  ASSERT_EQ(english.exitCode, 0) << english.out;
  EXPECT_EQ(ReadFileBytes(data / "Settings.txt"), settingsBefore + "Language\r\nEnglish\r\n");
}

// Language names from the server reach the terminal without their control
// characters: a name with ESC is skipped (its warning shows '?'), a name with
// a C1 control is a file name but is printed with '?'.
TEST_F(CliFixture, LanguageNamesFromTheServerAreNotPrintedWithEscapes) {
  const std::string c1 = "Ok\xc2\x9dName";
  server.WriteFile("Langcat.txt", "\xEF\xBB\xBF" + Lines({"Evil\x1b[2J", c1}));
  server.WriteFile(c1 + ".lang", Lines({"//InstallButton", "x"}));
  const CliRun download = Run({"language", "download"});
  const CliRun list = Run({"language", "list"});
  EXPECT_EQ(download.exitCode, 0) << download.out;
  for (const CliRun* r : {&download, &list}) {
    EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find("\xc2\x9d"), std::string::npos) << r->out;
  }
  EXPECT_TRUE(Has(download.out, "WARNING! Language name skipped (not a plain file name): Evil?[2J")) << download.out;
  EXPECT_TRUE(Has(download.out, "  Ok?Name\n")) << download.out;
  EXPECT_TRUE(Has(list.out, "  Ok?Name\n")) << list.out;
  EXPECT_EQ(ReadFileBytes(data / "Language" / (c1 + ".lang")), server.ReadFile(c1 + ".lang"));
}

TEST_F(CliFixture, LanguageDownloadWithoutAListOnTheServerFails) {
  const CliRun download = Run({"language", "download"});
  EXPECT_EQ(download.exitCode, 1) << download.out;
  EXPECT_TRUE(Has(download.out, "No language File found on Server")) << download.out;
}

}  // namespace
}  // namespace pallax::test

namespace pallax::test {
namespace {

TEST_F(CliFixture, VerifyFindsDamageRepairPutsItBackWithTheChosenOptions) {
  ASSERT_EQ(Run({"sync"}).exitCode, 0);
  const CliRun install = Run({"install", "1", "2", "--option", "2:1=2"});
  ASSERT_EQ(install.exitCode, 0) << install.out;

  const CliRun clean = Run({"verify"});
  EXPECT_EQ(clean.exitCode, 0) << clean.out;
  EXPECT_TRUE(Has(clean.out, "Verified 2 mods, 2 files")) << clean.out;
  EXPECT_TRUE(Has(clean.out, "every file matches its package")) << clean.out;

  fs::remove(road.plainFile());
  WriteFileBytes(road.markerConfig(), "x");
  const CliRun damaged = Run({"verify"});
  EXPECT_EQ(damaged.exitCode, 1) << damaged.out;
  EXPECT_TRUE(Has(damaged.out, "1: missing: res_mods\\1.0.0\\gui\\plain_1.txt\n")) << damaged.out;
  EXPECT_TRUE(Has(damaged.out, "2: changed: res_mods\\1.0.0\\configs\\marker.cfg (size 1, package ")) << damaged.out;
  EXPECT_TRUE(Has(damaged.out, "2 findings")) << damaged.out;
  // Only the mod asked for.
  const CliRun onlyTwo = Run({"verify", "2"});
  EXPECT_EQ(onlyTwo.exitCode, 1);
  EXPECT_FALSE(Has(onlyTwo.out, "plain_1.txt")) << onlyTwo.out;

  const CliRun repair = Run({"repair"});
  EXPECT_EQ(repair.exitCode, 0) << repair.out;
  EXPECT_TRUE(Has(repair.out, "1: copied: res_mods\\1.0.0\\gui\\plain_1.txt")) << repair.out;
  EXPECT_TRUE(Has(repair.out, "Repaired 2 files of 2 mods")) << repair.out;
  EXPECT_EQ(ReadFileBytes(road.plainFile()), "old contents\n");
  // The package holds the option chosen at install time.
  EXPECT_EQ(ReadFileBytes(road.markerConfig()), RoadFixture::MarkerConfigWith("green"));
  EXPECT_EQ(Run({"verify"}).exitCode, 0);

  const CliRun conflicts = Run({"conflicts"});
  EXPECT_EQ(conflicts.exitCode, 0) << conflicts.out;
  EXPECT_TRUE(Has(conflicts.out, "0 files are written by more than one installed mod")) << conflicts.out;

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"verify", "1", "abc"}, {"repair", "--all"}, {"conflicts", "1"}}) {
    EXPECT_EQ(Run(args).exitCode, 2) << args[0];
  }
}

}  // namespace
}  // namespace pallax::test
