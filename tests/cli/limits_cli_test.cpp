// pallax-cli in hostile surroundings: a game folder on a full disk, a game
// settings folder that is a link to somewhere else, a server that sends a
// file without end, a named pipe given where a file is read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "console_run.h"
#include "support/road_fixture.h"
#include "support/small_disk.h"

namespace pallax::test {
namespace {

// Runs the pallax-cli binary on the server, data folder and game folder of a RoadFixture and
// judges it by exit code, printed text and the files it leaves. A test makes one difficulty on the
// disk or on the server, then starts the program through Run, or through RunRaw when it has to
// pick the profile itself. Where folders must stay as they were, a Tree listing taken just before
// the run is compared with one taken after it, so the setup has to be finished before the first
// listing.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The temporary names the program writes under: none may stay behind.
bool HasTemporaryFiles(const fs::path& root) {
  std::error_code ec;
  // Opening the root reports through ec: a root that cannot be opened gives the end iterator and
  // the answer false. The ++ takes no error code and throws if the walk fails further down.
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // The mark is looked for anywhere in the name because it follows the final name: a download of
    // 1.zip lies on disk as .1.zip.part- and a suffix.
    if (name.find(".part-") != std::string::npos || name.find(".aside-") != std::string::npos) return true;
  }
  return false;
}

// A plain helper, not a gtest fixture: test bodies construct it themselves, which lets one of them
// hand over its own server options first.
class LimitsCli {
 public:
  explicit LimitsCli(FtpTestServer::Options options = {}) : road(std::move(options)) {}

  // Puts the folder and profile options before the command, so {"sync"} becomes the binary,
  // --data-dir, --profile and then sync.
  CliRun Run(const std::vector<std::string>& args, int timeoutSeconds = 0) {
    std::vector<std::string> full{PALLAX_CLI_BINARY, "--data-dir", road.dataDir().string(), "--profile",
                                  road.profile().string()};
    full.insert(full.end(), args.begin(), args.end());
    return RunRaw(full, timeoutSeconds);
  }
  CliRun RunRaw(const std::vector<std::string>& full, int timeoutSeconds = 0) {
    // Runs on one fixture name the same output file, so they have to follow one another and not
    // overlap.
    return RunConsole(full, "/dev/null", road.tmp() / "cli-output.txt", road.xdg(), {}, timeoutSeconds);
  }

  RoadFixture road;
};

// Bytes that a disk cannot compress away.
std::string Noise(std::size_t size) {
  std::string bytes(size, '\0');
  // A fixed start gives the same bytes in each run. It must not be zero: shifting and xoring zero
  // yields zero again, and the string would be easy to compress.
  std::uint32_t x = 88172645u;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

TEST(LimitsCli, InstallOntoAFullGameDiskLeavesTheGameByteForByteAsItWas) {
  LimitsCli cli;
  RoadFixture& road = cli.road;
  // The small disk takes the place of the game folder, so the files that belong to the game are
  // written after this line.
  auto disk = SmallDisk::Mount(road.gameDir(), 256 * 1024);
  if (!disk) GTEST_SKIP() << SmallDisk::WhyNot();
  // The player's own file, which mod 1 replaces, and another mod's.
  WriteFileBytes(road.plainFile(), "the player's own plain_1.txt");
  WriteFileBytes(road.gameDir() / "mods" / "1.0.0" / "other.wotmod", "another mod");
  // Mod 1 now also holds a file larger than the disk.
  ModSpec mod;
  mod.id = "1";
  mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = "the mod's plain_1.txt";
  // 1 << 20 is 1048576 bytes, four times the 262144 of the disk, so copying this file has to run
  // out of space however little the other files take.
  mod.files["res_mods\\1.0.0\\gui\\textures\\big.dds"] = Noise(1 << 20);
  BuildModArchive(road.server().path("1.zip"), road.tmp() / "scratch-big", mod);
  ASSERT_EQ(cli.Run({"sync"}).exitCode, 0);
  // Listed after the sync, so that a difference later on can only come from the install.
  const auto before = Tree(road.gameDir());

  const CliRun install = cli.Run({"install", "1"});
  EXPECT_EQ(install.exitCode, 1) << install.out;
  EXPECT_TRUE(Has(install.out, "No space left on device")) << install.out;
  EXPECT_EQ(Tree(road.gameDir()), before);
  // The marker stands for an installed mod; left behind, it would claim a mod whose files are not
  // in the game.
  EXPECT_FALSE(fs::exists(road.dataDir() / "INF_ACTIVE" / "1.inf"));
}

TEST(LimitsCli, CleanNeverEntersASettingsFolderThatIsALink) {
  LimitsCli cli;
  RoadFixture& road = cli.road;
  // The game is outside any Wine prefix: its settings folder is below XDG_DATA_HOME.
  const fs::path elsewhere = road.tmp() / "elsewhere";
  // The caches get real files, so that a deletion through the link would show up in the listing of
  // elsewhere.
  for (const char* cache : {"dossier_cache", "profile", "tutorial_cache"}) {
    WriteFileBytes(elsewhere / "WorldOfTanks" / cache / "entry.dat", cache);
  }
  WriteFileBytes(elsewhere / "keep.txt", "keep");
  fs::create_directories(road.xdg());
  // The link stands one level above WorldOfTanks. The cache paths below it resolve as usual, so
  // the program has to look at this folder itself to notice that it leads away.
  fs::create_directory_symlink(elsewhere, road.xdg() / "Wargaming.net");
  WriteFileBytes(road.gameDir() / "python.log", "log");
  const auto before = Tree(elsewhere);

  const CliRun clean = cli.Run({"--yes", "clean"});
  EXPECT_EQ(clean.exitCode, 0) << clean.out;
  EXPECT_TRUE(
      Has(clean.out, "WARNING! Game caches not deleted: " + (road.xdg() / "Wargaming.net").string() + " is a link"))
      << clean.out;
  EXPECT_EQ(Tree(elsewhere), before);
  EXPECT_TRUE(fs::is_symlink(road.xdg() / "Wargaming.net"));
  // The link stops the cache part alone: the log in the game folder is still deleted and the run
  // counts as a success.
  EXPECT_FALSE(fs::exists(road.gameDir() / "python.log"));
}

TEST(LimitsCli, AnEndlessModListEndsTheSyncAtTheTextCapAndLeavesNoPartOfIt) {
  FtpTestServer::Options endless;
  endless.endless_files = {"Modlist_Server.txt"};
  LimitsCli cli(endless);
  RoadFixture& road = cli.road;

  // The time limit ends the run should the program go on reading; timedOut then tells a hang from
  // a refusal.
  const CliRun sync = cli.Run({"sync"}, 120);
  EXPECT_FALSE(sync.timedOut) << sync.out;
  EXPECT_EQ(sync.exitCode, 1) << sync.out;
  // 8388608 bytes are 8 * 1024 * 1024, the most that is accepted for this list.
  EXPECT_TRUE(Has(sync.out, "Modlist_Server.txt is too large: more than 8388608 bytes")) << sync.out;
  EXPECT_FALSE(fs::exists(road.dataDir() / "Modlist_Server.txt"));
  EXPECT_FALSE(HasTemporaryFiles(road.dataDir()));
}

TEST(LimitsCli, APathThatIsNoRegularFileIsRefusedAsProfileOrConfiguration) {
  LimitsCli cli;
  RoadFixture& road = cli.road;
  const fs::path pipe = road.tmp() / "pipe.zcf";
  // Opening a pipe to read waits for a writer, and none comes here. A program that opened it
  // before checking its type would hang until the limit of 60 seconds below.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path folder = road.tmp() / "folder.zcf";
  fs::create_directories(folder);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string cliBinary = PALLAX_CLI_BINARY;
  const std::string data = road.dataDir().string();
  // The first two rows replace the profile itself, which Run would fill in, so the rows carry
  // whole command lines for RunRaw.
  const Case cases[] = {
      {"a pipe as --profile",
       {cliBinary, "--data-dir", data, "--profile", pipe.string(), "status"},
       "--profile: " + pipe.string() + " is not a regular file"},
      {"a folder as --profile",
       {cliBinary, "--data-dir", data, "--profile", folder.string(), "status"},
       "--profile: " + folder.string() + " is not a regular file"},
      {"a pipe to config load",
       {cliBinary, "--data-dir", data, "--profile", road.profile().string(), "--yes", "config", "load", pipe.string()},
       pipe.string() + " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = cli.RunRaw(c.args, 60);
    EXPECT_FALSE(run.timedOut) << run.out;
    // A refused path ends with 2, unlike the failed install and the failed sync above, which end
    // with 1.
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
  }
}

}  // namespace
}  // namespace pallax::test
