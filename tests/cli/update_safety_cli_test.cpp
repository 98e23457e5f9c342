// pallax-cli end to end: what a cut or empty mod list, a failed refresh and a
// process killed at a chosen moment leave in the game folder and the data
// folder. Each table runs the real binary against a real loopback server and
// compares the game folder before and after.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/mod_switch.h"
#include "catalogue/mod_update.h"
#include "console_run.h"
#include "core/paths.h"
#include "core/stop_point.h"
#include "support/road_fixture.h"

namespace pallax::test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One fixture per table row: a fresh server, data folder and game folder.
struct Road {
  explicit Road(FtpTestServer::Options options = {}) : road(std::move(options)) {}

  CliRun Run(const std::vector<std::string>& args, const char* stopAt = nullptr) {
    std::vector<std::string> full{PALLAX_CLI_BINARY, "--data-dir", data.string(), "--profile", road.profile().string()};
    full.insert(full.end(), args.begin(), args.end());
    if (stopAt != nullptr) setenv(kStopAtVariable, stopAt, 1);
    CliRun run = RunConsole(full, "/dev/null", road.tmp() / "cli-output.txt", road.xdg());
    unsetenv(kStopAtVariable);
    return run;
  }
  // Mod 1 in a new version of several files, with a new list stamp.
  void PublishNewVersion() {
    ModSpec mod;
    mod.id = "1";
    mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "new contents\n";
    mod.files["res_mods\\1.0.0\\gui\\added_a.txt"] = "added a\n";
    mod.files["mods\\1.0.0\\added_b.wotmod"] = "added b\n";
    BuildModArchive(road.server().path("1.zip"), road.tmp() / "scratch", mod);
    road.WriteModList(kNewStamp);
  }
  // The game as the new version leaves it.
  void ExpectNewVersionInGame() const {
    EXPECT_EQ(ReadFileBytes(road.plainFile()), "new contents\n");
    EXPECT_EQ(ReadFileBytes(game / "res_mods" / "1.0.0" / "gui" / "added_a.txt"), "added a\n");
    EXPECT_EQ(ReadFileBytes(game / "mods" / "1.0.0" / "added_b.wotmod"), "added b\n");
  }
  std::string LocalList() const { return ReadFileBytes(data / "Modlist_Local.txt"); }

  static constexpr const char* kNewStamp = "02.02.2026 10:00:00";
  RoadFixture road;
  fs::path data = road.dataDir();
  fs::path game = road.gameDir();
};

// Every path below root with one of the program's temporary names.
std::vector<std::string> TemporaryFiles(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (IsTemporaryFileName(it->path().filename().string())) found.push_back(it->path().string());
  }
  return found;
}

// ---- cut and empty mod lists ---------------------------------------------------------

// A list cut inside a line (the transfer ended with 226 and the server
// refuses SIZE, so nothing tells the client the list is short), an empty
// list and a blank one never uninstall a mod: sync says why and exits 1, and
// the game folder, the installed markers and the local list stay. With the
// whole list back, sync exits 0 and the mods are still installed.
TEST(UpdateSafetyCli, ACutOrEmptyModListUninstallsNothing) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& whole)> listed;
    const char* says;
  };
  const Case cases[] = {
      {"cut inside the last line", [](const std::string& whole) { return whole.substr(0, whole.size() - 12); },
       kServerListCut},
      {"cut inside the first line", [](const std::string& whole) { return whole.substr(0, 10); }, kServerListCut},
      {"zero bytes", [](const std::string&) { return std::string(); }, kServerListEmpty},
      {"one blank line", [](const std::string&) { return std::string("\r\n"); }, kServerListBroken},
      {"blank lines and blanks", [](const std::string&) { return std::string("   \r\n\r\n\t\r\n"); },
       kServerListBroken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FtpTestServer::Options options;
    options.disabled_commands = {"SIZE"};
    Road r(options);
    ASSERT_EQ(r.Run({"sync"}).exitCode, 0);
    const CliRun installed = r.Run({"install", "1", "2", "--option", "2:1=3"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out;
    const auto gameBefore = Tree(r.game);
    const std::string localBefore = r.LocalList();
    const std::string whole = r.road.server().ReadFile("Modlist_Server.txt");

    r.road.server().WriteFile("Modlist_Server.txt", c.listed(whole));
    const CliRun sync = r.Run({"sync"});
    EXPECT_EQ(sync.exitCode, 1) << sync.out;
    EXPECT_TRUE(Has(sync.out, c.says)) << sync.out;
    EXPECT_FALSE(Has(sync.out, "INFO: Mod removed")) << sync.out;
    EXPECT_EQ(Tree(r.game), gameBefore);
    EXPECT_EQ(r.LocalList(), localBefore);
    for (const char* marker : {"1.inf", "2.inf"}) EXPECT_TRUE(fs::exists(r.data / "INF_ACTIVE" / marker)) << marker;
    const CliRun verify = r.Run({"verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;

    r.road.server().WriteFile("Modlist_Server.txt", whole);
    const CliRun back = r.Run({"sync"});
    EXPECT_EQ(back.exitCode, 0) << back.out;
    EXPECT_EQ(Tree(r.game), gameBefore);
    const CliRun list = r.Run({"list", "--installed", "--format", "tsv"});
    EXPECT_TRUE(Has(list.out, "\n1\tPlain Tool\t")) << list.out;
    EXPECT_TRUE(Has(list.out, "\n2\tMarker Colours\t")) << list.out;
  }
}

// A first sync that meets a cut list does not take it for the local list.
TEST(UpdateSafetyCli, AFirstSyncWithACutListKeepsNoLocalList) {
  Road r;
  const std::string whole = r.road.server().ReadFile("Modlist_Server.txt");
  r.road.server().WriteFile("Modlist_Server.txt", whole.substr(0, whole.size() - 5));
  const CliRun sync = r.Run({"sync"});
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  EXPECT_TRUE(Has(sync.out, kServerListCut)) << sync.out;
  EXPECT_FALSE(fs::exists(r.data / "Modlist_Local.txt"));

  r.road.server().WriteFile("Modlist_Server.txt", whole);
  const CliRun again = r.Run({"sync"});
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_EQ(r.LocalList(), whole);
}

// ---- failed refreshes ---------------------------------------------------------------

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(11);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// A refresh of an installed mod that fails leaves it installed at its old
// version (game files, package, archive, records) with its old stamp in the
// local list: sync exits 1 naming it, verify finds nothing wrong, and the
// next sync, with the fault gone, brings the new version.
TEST(UpdateSafetyCli, AFailedRefreshKeepsTheModAndTheNextSyncBringsTheNewVersion) {
  struct Case {
    const char* what;
    bool throttled;
    bool smallDisk;
    std::function<void(Road&)> fault;
    std::function<void(Road&)> mend;
    const char* says;
  };
  const Case cases[] = {
      {"refused archive", false, false,
       [](Road& r) {
         ModSpec mod;
         mod.id = "1";
         mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "hostile\n";
         mod.extraEntries = {{"INF_FILES\\2.inf", "res_mods\\1.0.0\\configs\\marker.cfg\r\n"}};
         BuildModArchive(r.road.server().path("1.zip"), r.road.tmp() / "scratch", mod);
         r.road.WriteModList(Road::kNewStamp);
       },
       [](Road& r) { r.PublishNewVersion(); }, "ERROR: Extract FilePlain Tool: Refused archive entry"},
      {"transfer cut off mid-archive (426)", true, false,
       [](Road& r) {
         ModSpec mod;
         mod.id = "1";
         mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "new contents\n";
         mod.files["res_mods\\1.0.0\\gui\\big.bin"] = RandomBytes(4000000);
         BuildModArchive(r.road.server().path("1.zip"), r.road.tmp() / "scratch", mod);
         r.road.WriteModList(Road::kNewStamp);
       },
       [](Road& r) {
         r.road.server().Restart();
         r.PublishNewVersion();
       },
       "ERROR: Download FilePlain Tool: "},
      {"data disk full", false, true,
       [](Road& r) {
         ModSpec mod;
         mod.id = "1";
         mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "new contents\n";
         mod.files["res_mods\\1.0.0\\gui\\big.bin"] = RandomBytes(3000000);
         BuildModArchive(r.road.server().path("1.zip"), r.road.tmp() / "scratch", mod);
         r.road.WriteModList(Road::kNewStamp);
       },
       [](Road& r) { r.PublishNewVersion(); }, "FilePlain Tool: "},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FtpTestServer::Options options;
    if (c.throttled) options.throttle = 200000;
    Road r(options);
    bool mounted = false;
    if (c.smallDisk) {
      // The data folder on a file system of 4 MB: room for the mods and one
      // new archive, not for its unpacked files as well.
      const std::string settings = ReadFileBytes(r.data / "Settings.txt");
      mounted = ::mount("tmpfs", r.data.c_str(), "tmpfs", 0, "size=4m") == 0;
      if (!mounted) {
        skipped.push_back(c.what);
        continue;
      }
      WriteFileBytes(r.data / "Settings.txt", settings);
    }
    struct Unmount {
      const fs::path& where;
      bool mounted;
      ~Unmount() {
        if (mounted) ::umount2(where.c_str(), MNT_DETACH);
      }
    } unmount{r.data, mounted};
    ASSERT_EQ(r.Run({"sync"}).exitCode, 0);
    ASSERT_EQ(r.Run({"install", "1"}).exitCode, 0);
    const auto gameBefore = Tree(r.game);
    const std::string localBefore = r.LocalList();
    const std::string zipBefore = ReadFileBytes(r.data / "ZIP" / "1.zip");
    c.fault(r);

    std::atomic<bool> syncing = true;
    std::thread cutter;
    if (c.throttled) {
      cutter = std::thread([&] {
        while (syncing) {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(r.data / "ZIP", ec)) {
            std::error_code sizeEc;
            if (e.path().filename().string().rfind(".1.zip.part-", 0) == 0 && fs::file_size(e.path(), sizeEc) > 0) {
              r.road.server().Kill();
              return;
            }
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    const CliRun sync = r.Run({"sync"});
    syncing = false;
    if (cutter.joinable()) cutter.join();
    EXPECT_EQ(sync.exitCode, 1) << sync.out;
    EXPECT_TRUE(Has(sync.out, c.says)) << sync.out;
    EXPECT_TRUE(Has(sync.out, "error: mods not brought up to date: 1")) << sync.out;
    EXPECT_EQ(Tree(r.game), gameBefore);
    EXPECT_EQ(r.LocalList(), localBefore);
    EXPECT_EQ(ReadFileBytes(r.data / "ZIP" / "1.zip"), zipBefore);
    EXPECT_TRUE(fs::exists(r.data / "INF_ACTIVE" / "1.inf"));
    const CliRun verify = r.Run({"verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;

    c.mend(r);
    if (mounted) {
      ASSERT_EQ(::mount("tmpfs", r.data.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    }
    const CliRun again = r.Run({"sync"});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    r.ExpectNewVersionInGame();
    EXPECT_EQ(r.LocalList(), r.road.server().ReadFile("Modlist_Server.txt"));
    const CliRun verifyAgain = r.Run({"verify"});
    EXPECT_EQ(verifyAgain.exitCode, 0) << verifyAgain.out;
  }
  if (!skipped.empty()) GTEST_SKIP() << "needs root for a small file system: " << testing::PrintToString(skipped);
}

// ---- kills at chosen moments --------------------------------------------------------

// A sync that refreshes an installed mod is killed at each step of the
// switch. The next start (here a verify) puts the version before it back
// whole, or keeps the new one when the switch had ended; the sync after it
// brings the new version, and verify finds nothing wrong.
TEST(UpdateSafetyCli, ASyncKilledWhileItRefreshesAModLosesNothing) {
  if (!kStopPointsBuilt) GTEST_SKIP() << "stop points are built only with assertions";
  struct Case {
    const char* stopAt;
    bool newVersionAfterKill;
  };
  const Case cases[] = {
      {"switch:marker-kept", false}, {"switch:old-out-of-game", false},
      {"switch:old-moved", false},   {"switch:promoted", false},
      {"switch:new-placed", false},  {"switch:copying", false},
      {"switch:new-in-game", false}, {"switch:done", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAt);
    Road r;
    ASSERT_EQ(r.Run({"sync"}).exitCode, 0);
    ASSERT_EQ(r.Run({"install", "1", "2", "--option", "2:1=2"}).exitCode, 0);
    const auto gameBefore = Tree(r.game);
    const std::string localBefore = r.LocalList();
    r.PublishNewVersion();

    const CliRun killed = r.Run({"sync"}, c.stopAt);
    ASSERT_EQ(killed.exitCode, -1) << "not stopped at " << c.stopAt << "\n" << killed.out;

    const CliRun verify = r.Run({"verify"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    if (c.newVersionAfterKill) {
      r.ExpectNewVersionInGame();
    } else {
      EXPECT_EQ(Tree(r.game), gameBefore);
      EXPECT_TRUE(Has(verify.out, "The cut-off update of mod 1 was undone")) << verify.out;
    }
    EXPECT_EQ(r.LocalList(), localBefore);
    EXPECT_EQ(TemporaryFiles(r.game), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(r.data / (std::string(kSwitchFolderPrefix) + "1")));

    const CliRun sync = r.Run({"sync"});
    EXPECT_EQ(sync.exitCode, 0) << sync.out;
    r.ExpectNewVersionInGame();
    EXPECT_EQ(ReadFileBytes(r.road.markerConfig()), RoadFixture::MarkerConfigWith("green"));
    const CliRun verifyAgain = r.Run({"verify"});
    EXPECT_EQ(verifyAgain.exitCode, 0) << verifyAgain.out;
    EXPECT_TRUE(fs::exists(r.data / "INF_ACTIVE" / "1.inf"));
  }
}

// An install killed after the archive arrived and before it was unpacked
// leaves an archive without its package; one killed while it copies a big
// file into the game leaves a temporary file there. The next start clears
// the game's temporary files and the files the cut copy added, and the next
// install unpacks the archive again and installs the mod whole.
TEST(UpdateSafetyCli, AnInstallKilledMidwayIsClearedAndTheNextInstallWorks) {
  struct Case {
    const char* what;
    const char* stopAt;  // nullptr: killed when a temporary file shows in the game
    bool playerFile;     // a file of the player's stands where the mod puts plain_1.txt
  };
  const Case cases[] = {
      {"between download and unpack", "install:archive-fetched", false},
      {"while a file is copied into the game", nullptr, false},
      {"after a file of the player's was replaced", "copy:replaced", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stopAt != nullptr && !kStopPointsBuilt) continue;
    Road r;
    ModSpec big;
    big.id = "1";
    big.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "old contents\n";
    big.files["res_mods\\1.0.0\\gui\\zz_big.bin"] = RandomBytes(32 << 20);
    BuildModArchive(r.road.server().path("1.zip"), r.road.tmp() / "scratch", big);
    WriteFileBytes(r.data / "Settings.txt", Lines({"Game PATH", r.game.string(), "", "PreLoad Mods?", "no"}));
    ASSERT_EQ(r.Run({"sync"}).exitCode, 0);
    if (c.playerFile) {
      // A file of the player's that the mod replaces: it must come back.
      fs::create_directories(r.road.plainFile().parent_path());
      WriteFileBytes(r.road.plainFile(), "the player's own\n");
    }
    const auto gameBefore = Tree(r.game);

    pid_t child = -1;
    CliRun killed;
    if (c.stopAt != nullptr) {
      killed = r.Run({"install", "1"}, c.stopAt);
    } else {
      const std::vector<std::string> args{
          PALLAX_CLI_BINARY, "--data-dir", r.data.string(), "--profile", r.road.profile().string(), "install", "1"};
      child = fork();
      if (child == 0) {
        setenv("XDG_DATA_HOME", r.road.xdg().c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
      }
      bool seen = false;
      int status = 0;
      for (int i = 0; i < 200000 && !seen; ++i) {
        seen = !TemporaryFiles(r.game).empty();
        if (!seen) {
          if (waitpid(child, &status, WNOHANG) == child) break;
          usleep(200);
        }
      }
      if (seen) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
      }
      ASSERT_TRUE(seen) << "the install ended before its copy could be cut off";
      ASSERT_TRUE(WIFSIGNALED(status));
      killed.exitCode = -1;
      ASSERT_FALSE(TemporaryFiles(r.game).empty());
    }
    ASSERT_EQ(killed.exitCode, -1) << killed.out;

    // The next start: the game as it was before the install, no temporary file.
    // (verify counts a player's file where the mod puts one as a part of the
    // mod, changed: that finding is right, the tree is what matters there.)
    const CliRun verify = r.Run({"verify"});
    if (!c.playerFile) {
      EXPECT_EQ(verify.exitCode, 0) << verify.out;
    }
    EXPECT_EQ(TemporaryFiles(r.game), std::vector<std::string>{});
    EXPECT_EQ(Tree(r.game), gameBefore);

    const CliRun install = r.Run({"install", "1"});
    EXPECT_EQ(install.exitCode, 0) << install.out;
    EXPECT_EQ(ReadFileBytes(r.road.plainFile()), "old contents\n");
    EXPECT_EQ(fs::file_size(r.game / "res_mods" / "1.0.0" / "gui" / "zz_big.bin"), std::uintmax_t{32 << 20});
    EXPECT_TRUE(fs::exists(r.data / "INF_ACTIVE" / "1.inf"));
    const CliRun verifyAgain = r.Run({"verify"});
    EXPECT_EQ(verifyAgain.exitCode, 0) << verifyAgain.out;
  }
}

// An archive in ZIP\ without its package (its pictures failed after it
// arrived, or a run stopped before the unpack) is unpacked again by the next
// install.
TEST(UpdateSafetyCli, AnArchiveWithoutItsPackageIsUnpackedAgainByInstall) {
  Road r;
  ASSERT_EQ(r.Run({"sync"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(r.data / "ZIP" / "1.zip"));
  fs::remove_all(r.data / "Files" / "1");
  fs::remove(r.data / "INF_FILES" / "1.inf");
  fs::remove(r.data / "INF_INFO" / "1.inf");
  const CliRun install = r.Run({"install", "1"});
  EXPECT_EQ(install.exitCode, 0) << install.out;
  EXPECT_TRUE(Has(install.out, "INFO: Unpacking again 1.zip")) << install.out;
  EXPECT_EQ(ReadFileBytes(r.road.plainFile()), "old contents\n");
  EXPECT_TRUE(fs::exists(r.data / "INF_ACTIVE" / "1.inf"));
}

}  // namespace
}  // namespace pallax::test
