/*
 * Checks how a running program is found in a process tree and how its folder is worked out,
 * against small fake /proc trees on disk. Proc describes a process, AddProcess writes it as the
 * files and links the scan reads, and the functions under test mostly take the root of that tree
 * as an argument. A Windows path on the command line is mapped through the Wine prefix that the
 * process's environment points to. One test reads the real /proc instead and depends on the name
 * of the test binary.
 */
#include "platform/process_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace pallax::platform {
namespace {

using test::TempDir;

// Ends each part with a NUL, the last one too, as in cmdline and environ: {"a", "b"} gives the
// four bytes a, NUL, b, NUL. An empty list gives an empty file, which is how a process without a
// command line looks.
std::string JoinNul(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    out += p;
    out.push_back('\0');
  }
  return out;
}

// One process of a fake /proc tree, written the way the kernel shows it.
struct FakeProcess {
  int pid = 0;
  std::string comm;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  fs::path exe;
  fs::path cwd;
};

FakeProcess Proc(int pid, std::string comm, std::vector<std::string> argv, std::vector<std::string> environment = {},
                 fs::path exe = {}, fs::path cwd = {}) {
  return FakeProcess{pid, std::move(comm), std::move(argv), std::move(environment), std::move(exe), std::move(cwd)};
}

void AddProcess(const fs::path& proc, const FakeProcess& p) {
  const fs::path dir = proc / std::to_string(p.pid);
  fs::create_directories(dir);
  test::WriteFileBytes(dir / "comm", p.comm + "\n");
  test::WriteFileBytes(dir / "cmdline", JoinNul(p.argv));
  test::WriteFileBytes(dir / "environ", JoinNul(p.environment));
  // The links may dangle: creating one does not look at its target, so paths such as
  // /opt/tool/realname need not exist on the test machine.
  if (!p.exe.empty()) fs::create_symlink(p.exe, dir / "exe");
  if (!p.cwd.empty()) fs::create_directory_symlink(p.cwd, dir / "cwd");
}

TEST(IsProcessRunning, RecognisesNativeAndWinePrograms) {
  struct Case {
    const char* what;
    FakeProcess process;
    const char* query;
    bool running;
  };
  // The kernel cuts comm to 15 bytes, so the 16-byte WorldOfTanks.exe shows as WorldOfTanks.ex.
  // That cut name is enough when the command line is empty, but a command line that names
  // WorldOfTanks.exe.bak overrules it. A name among the arguments counts after the wine loader and
  // not after vim.
  const Case cases[] = {
      {"Windows path under Wine", Proc(100, "WorldOfTanks.ex", {"C:\\Games\\World_of_Tanks\\WorldOfTanks.exe", "-x"}),
       "WorldofTanks.exe", true},
      {"Linux path to the exe", Proc(101, "wine64-preload", {"/home/u/.wine/drive_c/WoT/WorldOfTanks.exe"}),
       "worldoftanks.EXE", true},
      {"exe started by the wine loader", Proc(102, "wine", {"/usr/bin/wine", "C:/WoT/WorldOfTanks.exe"}),
       "WorldOfTanks.exe", true},
      {"name cut to 15 bytes, no command line", Proc(103, "WorldOfTanks.ex", {}), "WorldOfTanks.exe", true},
      {"short name in full", Proc(104, "Updater.exe", {}), "UPDATER.EXE", true},
      {"native program by its exe link", Proc(105, "x", {"x"}, {}, "/opt/tool/realname"), "realname", true},
      {"editor with the exe as argument", Proc(106, "vim", {"vim", "/tmp/WorldOfTanks.exe"}), "WorldOfTanks.exe",
       false},
      {"longer name", Proc(107, "WorldOfTanks.ex", {"C:\\WoT\\WorldOfTanks.exe.bak"}), "WorldOfTanks.exe", false},
      {"name with a prefix", Proc(108, "NotWorldOfTank", {"C:\\NotWorldOfTanks.exe"}), "WorldOfTanks.exe", false},
      {"shorter kernel name", Proc(109, "WorldOfTank", {}), "WorldOfTanks.exe", false},
      {"other program", Proc(110, "bash", {"/bin/bash"}), "WorldOfTanks.exe", false},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path proc = tmp / "proc";
    AddProcess(proc, c.process);
    fs::create_directories(proc / "self");  // not a pid: ignored
    EXPECT_EQ(IsProcessRunningIn(proc, c.query), c.running) << c.what;
  }
}

TEST(IsProcessRunning, SeesThisTestProgramInTheRealProc) {
  // Holds as long as the test binary is called platform_tests; at 14 bytes the name fits into comm
  // uncut.
  EXPECT_TRUE(IsProcessRunning("platform_tests"));
  EXPECT_TRUE(IsProcessRunning("PLATFORM_TESTS"));
  EXPECT_FALSE(IsProcessRunning("no-such-program-pallax.exe"));
}

class DetectRunningFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    proc_ = tmp_ / "proc";
    fs::create_directories(proc_);
  }
  TempDir tmp_;
  fs::path proc_;
};

TEST_F(DetectRunningFolderTest, MapsAWindowsPathThroughTheWinePrefixOfTheProcess) {
  const fs::path prefix = tmp_ / "games-prefix";
  const fs::path game = prefix / "drive_c" / "Games" / "World_of_Tanks";
  test::WriteFileBytes(game / "WorldOfTanks.exe", "MZ");
  // The command line spells the folders differently from the disk, and the result must have the
  // spelling on disk. HOME, the exe link and the working folder point elsewhere, so a folder taken
  // from one of them fails the test.
  AddProcess(proc_, Proc(4242, "WorldOfTanks.ex", {"C:\\GAMES\\world_of_tanks\\WorldOfTanks.exe"},
                         {"HOME=/nowhere", "WINEPREFIX=" + prefix.string()}, "/usr/bin/wine64-preloader", "/"));
  EXPECT_EQ(DetectRunningFolderIn(proc_, "WorldOfTanks.exe"), game);
}

TEST_F(DetectRunningFolderTest, ProgramFolderOfAWindowsProcessANativeOneAndAMissingOne) {
  const fs::path prefix = tmp_ / "wine-prefix";
  const fs::path game = prefix / "drive_c" / "Games" / "World_of_Tanks";
  fs::create_directories(game);
  AddProcess(proc_, Proc(51, "WorldOfTanks.ex", {"C:\\Games\\World_of_Tanks\\WorldOfTanks.exe"},
                         {"WINEPREFIX=" + prefix.string()}, "/usr/bin/wine64-preloader", "/"));
  AddProcess(proc_, Proc(52, "firefox", {"/usr/lib/firefox/firefox"}, {}, "/usr/lib/firefox/firefox", "/"));
  EXPECT_EQ(ProgramFolderOf(proc_, 51), game);
  EXPECT_EQ(ProgramFolderOf(proc_, 52), fs::path("/usr/lib/firefox"));
  EXPECT_EQ(ProgramFolderOf(proc_, 53), fs::path());  // gone, or not ours to query
}

TEST_F(DetectRunningFolderTest, UsesTheDriveLinksOfTheprefix) {
  const fs::path prefix = tmp_ / "pfx";
  const fs::path elsewhere = tmp_ / "disk2";
  test::WriteFileBytes(elsewhere / "WoT" / "WorldOfTanks.exe", "MZ");
  fs::create_directories(prefix / "dosdevices");
  // The prefix has no drive_c and no drive_d; the link d: is the one way to the folder. The
  // expected path is the link's target, not the path through dosdevices.
  fs::create_directory_symlink(elsewhere, prefix / "dosdevices" / "d:");
  AddProcess(proc_, Proc(77, "WorldOfTanks.ex", {"D:\\WoT\\WorldOfTanks.exe"}, {"WINEPREFIX=" + prefix.string()}));
  EXPECT_EQ(DetectRunningFolderIn(proc_, "WorldOfTanks.exe"), elsewhere / "WoT");
}

TEST_F(DetectRunningFolderTest, WithoutWineprefixUsesDotWineInTheProcessHome) {
  const fs::path home = tmp_ / "home" / "u";
  const fs::path game = home / ".wine" / "drive_c" / "WoT";
  fs::create_directories(game);
  // The exe file itself is not created: the existing folder is enough for a result.
  AddProcess(proc_, Proc(300, "WorldOfTanks.ex", {"c:\\WoT\\WorldOfTanks.exe"}, {"HOME=" + home.string()}));
  EXPECT_EQ(DetectRunningFolderIn(proc_, "WorldOfTanks.exe"), game);
}

TEST_F(DetectRunningFolderTest, LinuxPathGivesItsFolderAndABareNameGivesTheWorkingFolder) {
  const fs::path native = tmp_ / "native" / "WoT";
  fs::create_directories(native);
  AddProcess(proc_, Proc(500, "WorldOfTanks.ex", {(native / "WorldOfTanks.exe").string()}));
  EXPECT_EQ(DetectRunningFolderIn(proc_, "WorldOfTanks.exe"), native);

  TempDir other;
  const fs::path proc2 = other / "proc";
  const fs::path cwd = other / "cwd-of-game";
  fs::create_directories(cwd);
  // The argument has no folder part, so the cwd link supplies it. A second tree is needed because
  // process 500 in the first would match too.
  AddProcess(proc2, Proc(501, "wine", {"wine", "WorldOfTanks.exe"}, {}, {}, cwd));
  EXPECT_EQ(DetectRunningFolderIn(proc2, "WorldOfTanks.exe"), cwd);
}

TEST_F(DetectRunningFolderTest, TakesTheLowestPidAndIgnoresOtherPrograms) {
  const fs::path first = tmp_ / "first";
  const fs::path second = tmp_ / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  AddProcess(proc_, Proc(9, "bash", {"/bin/bash"}, {}, {}, tmp_.path()));
  AddProcess(proc_, Proc(100, "WorldOfTanks.ex", {(second / "WorldOfTanks.exe").string()}));
  // Compared as text, "100" would come before "20" and the second folder would be returned.
  AddProcess(proc_, Proc(20, "WorldOfTanks.ex", {(first / "WorldOfTanks.exe").string()}));  // 20 < 100 as numbers
  EXPECT_EQ(DetectRunningFolderIn(proc_, "WorldOfTanks.exe"), first);
}

TEST_F(DetectRunningFolderTest, NothingRunningGivesNothing) {
  AddProcess(proc_, Proc(9, "bash", {"/bin/bash"}, {}, {}, tmp_.path()));
  EXPECT_EQ(DetectRunningFolderIn(proc_, "WorldOfTanks.exe"), std::nullopt);
  // A missing process tree gives the same empty result as one without a match, not an exception.
  EXPECT_EQ(DetectRunningFolderIn(tmp_ / "no-proc", "WorldOfTanks.exe"), std::nullopt);
}

TEST(MapWindowsPath, HandlesDrivesAndUnknownDrives) {
  TempDir tmp;
  const fs::path prefix = tmp / "pfx";
  fs::create_directories(prefix / "drive_c" / "Program Files");
  // x need not exist, because the pair x and .. cancels out. The folder takes its spelling from
  // the disk, while y.exe, which is missing there, is kept as written.
  EXPECT_EQ(MapWindowsPath(prefix, "C:\\program files\\x\\..\\y.exe"), prefix / "drive_c" / "Program Files" / "y.exe");
  EXPECT_EQ(MapWindowsPath(prefix, "Q:\\x.exe"), std::nullopt);  // no link for Q: and it is not C:
  EXPECT_EQ(MapWindowsPath(prefix, "relative\\x.exe"), std::nullopt);
}

}  // namespace
}  // namespace pallax::platform
