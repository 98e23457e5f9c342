/*
 * Checks the system helpers of the platform layer against a real file system, the process
 * environment and started programs. Helpers that only judge text run through tables of input and
 * expected result, while those that touch files work in a TempDir of their own. ScopedEnv changes
 * variables of the whole process, so its object has to be alive while the helper runs, and such
 * tests must not run side by side in one process. The opener tests put a script named xdg-open on
 * the PATH and read what it recorded; as it runs in another process, they have to wait for its
 * file.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace pallax::platform {
namespace {

using test::TempDir;

// Sets (or, with nullopt, removes) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer that
    // getenv returned. A variable that was not set leaves old_ empty, which is different from one
    // set to an empty string.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores the old value or the old absence. Two objects for the same name may overlap in one
  // scope: they are destroyed in reverse order, so the first one puts back the original value
  // last.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A star may have to give up a first fit. For "*sip*" in "mississippi" the first "si" is followed
// by s, so the matcher must go on to the second "si", which is followed by p. In "m*s*p?i" one fit
// is "issis" for the first star, "i" for the second and "p" for the question mark.
TEST(MatchesMask, FollowsTheWindowsFileSearch) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // The two umlaut names are split into several literals because a hex escape takes in every hex
  // digit that follows: in one piece, the "be" of "ber" and the "BE" of "BER" would become part of
  // the escape.
  const Case cases[] = {
      {"12.zip", "*.zip", true},
      {"12.ZIP", "*.zip", true},
      {"12.zip.part", "*.zip", false},
      {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false},
      {".txt", "?.txt", false},
      {"anything", "*", true},
      {"", "*", true},
      {"noext", "*.*", true},  // "*.*" matches names without a dot too
      {"x.inf", "*.*", true},
      {"readme", "readme.*", true},
      {"readme.md", "readme.*", true},
      {"readme2", "readme.*", false},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*s*p?i", true},
      {"mississippi", "m*x*", false},
      {"abc", "abc?", false},
      {"\xC3\xBC"
       "ber.txt",
       "\xC3\x9C"
       "BER.*",
       true},                           // über / ÜBER
      {"\xC3\xBC.txt", "?.txt", true},  // '?' is one character, not one byte
      {"[a].txt", "[a].txt", true},     // brackets are ordinary characters
      {"a.txt", "[a].txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " vs " << c.mask;
  }
}

TEST(ListFiles, ListsMatchingFilesSortedAndOnlyFiles) {
  TempDir tmp;
  const fs::path dir = tmp / "INF_FILES";
  test::WriteFileBytes(dir / "2.inf", "");
  test::WriteFileBytes(dir / "10.INF", "");
  test::WriteFileBytes(dir / "1.txt", "");
  test::WriteFileBytes(dir / "sub" / "3.inf", "");
  // A folder whose name fits the mask, to show that the kind of entry is checked as well as its
  // name.
  fs::create_directories(dir / "folder.inf");

  // The order goes by characters, not by number: "10.INF" comes before "2.inf" because '1' sorts
  // before '2'.
  EXPECT_EQ(ListFiles(dir, "*.inf"), (std::vector<fs::path>{dir / "10.INF", dir / "2.inf"}));
  EXPECT_EQ(ListFiles(dir, "*.inf", true),
            (std::vector<fs::path>{dir / "10.INF", dir / "2.inf", dir / "sub" / "3.inf"}));
  // The three are 2.inf, 10.INF and 1.txt. The file in sub counts only in a recursive listing, and
  // the two folders never do.
  EXPECT_EQ(ListFiles(dir, "*").size(), 3u);
  EXPECT_TRUE(ListFiles(dir, "*.zip").empty());
  EXPECT_TRUE(ListFiles(tmp / "missing", "*").empty());
  EXPECT_TRUE(ListFiles(dir / "1.txt", "*").empty());  // a file is not a folder
}

TEST(KnownFolderPath, UsesXdgFoldersOrTheirDefaults) {
  ScopedEnv home("HOME", "/home/tester");
  {
    // Trailing slashes have to be removed, as fs::path("/data/share/") and fs::path("/data/share")
    // do not compare equal.
    ScopedEnv data("XDG_DATA_HOME", "/data/share/");
    ScopedEnv cache("XDG_CACHE_HOME", "/data/cache");
    ScopedEnv config("XDG_CONFIG_HOME", "/data/config//");
    EXPECT_EQ(KnownFolderPath(KnownFolder::RoamingAppData), fs::path("/data/share"));
    EXPECT_EQ(KnownFolderPath(KnownFolder::LocalAppData), fs::path("/data/cache"));
    EXPECT_EQ(KnownFolderPath(KnownFolder::UserConfig), fs::path("/data/config"));
  }
  {
    // Three ways of having no usable value: not set, relative, and empty. Each falls back to the
    // default below HOME.
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");
    ScopedEnv config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(KnownFolderPath(KnownFolder::RoamingAppData), fs::path("/home/tester/.local/share"));
    EXPECT_EQ(KnownFolderPath(KnownFolder::LocalAppData), fs::path("/home/tester/.cache"));
    EXPECT_EQ(KnownFolderPath(KnownFolder::UserConfig), fs::path("/home/tester/.config"));
  }
}

TEST(ExpandEnvironment, ReplacesKnownNamesAndKeepsTheRest) {
  ScopedEnv var("PALLAX_TEST_VAR", "value");
  ScopedEnv empty("PALLAX_TEST_EMPTY", "");
  ScopedEnv unknown("PALLAX_TEST_UNKNOWN", std::nullopt);
  // With APPDATA removed, the last row can be expanded only from the roaming folder, which
  // XDG_DATA_HOME sets in the next line.
  ScopedEnv appdata("APPDATA", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
  struct Case {
    const char* text;
    const char* expected;
  };
  // When a name is unknown, its closing percent sign may open the next reference. In
  // "%PALLAX_TEST_UNKNOWN%PALLAX_TEST_VAR%" the first name is kept with its opening sign, and the
  // second sign starts %PALLAX_TEST_VAR%, which becomes "value". In the same way
  // "%%PALLAX_TEST_VAR%%" keeps its outer signs and gives "%value%".
  const Case cases[] = {
      {"no references", "no references"},
      {"%PALLAX_TEST_VAR%\\x", "value\\x"},
      {"a%pallax_test_var%b", "avalueb"},  // names ignore letter case, as on Windows
      {"[%PALLAX_TEST_EMPTY%]", "[]"},
      {"%PALLAX_TEST_UNKNOWN%", "%PALLAX_TEST_UNKNOWN%"},
      {"%PALLAX_TEST_UNKNOWN%PALLAX_TEST_VAR%", "%PALLAX_TEST_UNKNOWNvalue"},
      {"100%", "100%"},
      {"100%%", "100%%"},
      {"%%PALLAX_TEST_VAR%%", "%value%"},
      {"50% and %PALLAX_TEST_VAR%", "50% and value"},
      {"%APPDATA%\\Wargaming.net\\WorldOfTanks", "/xdg/data\\Wargaming.net\\WorldOfTanks"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironment(c.text), c.expected) << c.text;
}

TEST(ShellDelete, RemovesTreesAndLinksButNotWhatLinksPointTo) {
  TempDir tmp;
  test::WriteFileBytes(tmp / "tree" / "a" / "b.txt", "b");
  test::WriteFileBytes(tmp / "single.txt", "s");
  test::WriteFileBytes(tmp / "outside" / "keep.txt", "k");
  fs::create_directory_symlink(tmp / "outside", tmp / "tree" / "link");

  EXPECT_TRUE(ShellDelete(tmp / "tree"));
  // symlink_status does not follow links, so even a dangling link left at this path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree")));
  EXPECT_EQ(test::ReadFileBytes(tmp / "outside" / "keep.txt"), "k");
  EXPECT_TRUE(ShellDelete(tmp / "single.txt"));
  EXPECT_FALSE(fs::exists(tmp / "single.txt"));
  // A path that is already gone counts as deleted, so callers need not check first.
  EXPECT_TRUE(ShellDelete(tmp / "never_there"));
}

// -1 stands for both a missing file and a folder, which keeps 0 free for a file that exists and is
// empty.
TEST(LocalFileSize, GivesBytesOrMinusOne) {
  TempDir tmp;
  test::WriteFileBytes(tmp / "five.bin", "12345");
  test::WriteFileBytes(tmp / "empty.bin", "");
  fs::create_directories(tmp / "dir");
  EXPECT_EQ(LocalFileSize(tmp / "five.bin"), 5);
  EXPECT_EQ(LocalFileSize(tmp / "empty.bin"), 0);
  EXPECT_EQ(LocalFileSize(tmp / "missing.bin"), -1);
  EXPECT_EQ(LocalFileSize(tmp / "dir"), -1);
}

TEST(IsWebLink, AcceptsOnlyHttpAndHttps) {
  struct Case {
    const char* text;
    bool link;
  };
  // Letter case does not matter, but the text must begin with the scheme and both slashes: a
  // leading blank or "http:/x" is enough to refuse it.
  const Case cases[] = {
      {"http://127.0.0.1/x", true},
      {"https://example.org", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"ftp://host/x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" http://x", false},
      {"http:/x", false},
      {"", false},
      {"C:\\x.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebLink(c.text), c.link) << c.text;
}

TEST(ProgramFolder, IsTheFolderOfThisTestProgram) {
  const fs::path folder = ProgramFolder();
  // The test program must be built under the name platform_tests, or this check fails.
  EXPECT_TRUE(fs::exists(folder / "platform_tests")) << folder;
}

TEST(IsFolderWritable, TellsWhetherFilesCanBeCreated) {
  TempDir tmp;
  EXPECT_TRUE(IsFolderWritable(tmp.path()));
  EXPECT_FALSE(IsFolderWritable(tmp.path() / "missing"));
  test::WriteFileBytes(tmp.path() / "file", "x");
  EXPECT_FALSE(IsFolderWritable(tmp.path() / "file"));  // a file is not a folder
  const fs::path locked = tmp.path() / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const bool writable = IsFolderWritable(locked);
  // Restored before the checks, so that the folder can be removed whatever their outcome.
  fs::permissions(locked, fs::perms::owner_all);
  // The superuser may write into any folder, and so the check says.
  if (geteuid() == 0) {
    EXPECT_TRUE(writable);
  } else {
    EXPECT_FALSE(writable);
  }
}

// Waits for a file that another process writes; the bound is generous and
// only keeps a broken run from hanging.
bool WaitForFile(const fs::path& file) {
  // 1000 rounds of 10 ms make about ten seconds at most.
  for (int i = 0; i < 1000; ++i) {
    // A file can be seen before its text is in it, hence the size check. It proves only that
    // something was written, so a longer text needs a writer that moves the finished file into
    // place.
    if (fs::exists(file) && fs::file_size(file) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ShellOpen, PassesTheTargetAsOneArgumentWithoutAShell) {
  TempDir tmp;
  const fs::path bin = tmp / "bin";
  // The script writes the number of its arguments, a bar and the first argument to record.txt.part
  // and then renames that file, so record.txt is complete as soon as it appears. It calls /bin/mv
  // by its full path because the PATH set below contains nothing but bin.
  const fs::path record = tmp / "record.txt";
  // A stand-in for the desktop opener that records what it was given.
  test::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.string() +
                                             ".part\"\n/bin/mv \"" + record.string() + ".part\" \"" + record.string() +
                                             "\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.string());

  // A shell would split this at the blank and run touch after the semicolon. The recorded "1|" and
  // the absence of the file injected show that the text arrived as one argument.
  const std::string target = "http://127.0.0.1/a b;touch " + (tmp / "injected").string();
  ASSERT_TRUE(ShellOpen(target));
  ASSERT_TRUE(WaitForFile(record));
  EXPECT_EQ(test::ReadFileBytes(record), "1|" + target);
  EXPECT_FALSE(fs::exists(tmp / "injected"));

  // Without this the next wait would end at once on the old record.
  fs::remove(record);
  ASSERT_TRUE(ShellOpen("-rf"));  // an option-like file name stays a file name
  ASSERT_TRUE(WaitForFile(record));
  EXPECT_EQ(test::ReadFileBytes(record), "1|./-rf");
}

TEST(ShellOpen, FailsWhenNoOpenerCanBeStarted) {
  TempDir tmp;
  // The folder is empty, so no opener can be found, and ShellOpen itself has to report that to its
  // caller.
  ScopedEnv path("PATH", tmp.path().string());
  EXPECT_FALSE(ShellOpen("http://127.0.0.1/"));
  EXPECT_FALSE(ShellOpen(""));
}

TEST(OpenWebPage, StartsTheOpenerOnlyForAWebAddress) {
  TempDir tmp;
  const fs::path bin = tmp / "bin";
  const fs::path record = tmp / "record.txt";
  // This script appends a line at each start instead of replacing the file, so a refused address
  // that had reached it would show up beside the accepted one.
  test::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record.string() + "\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.string());

  // The last three begin as web addresses and are refused for a blank, a line break or a tab in
  // them. ShellOpen, by contrast, passes a blank on.
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "/usr/bin/xterm",
                           "-e", "", "http://127.0.0.1/a b", "http://127.0.0.1/\nx", "https://127.0.0.1/\t"};
  for (const char* address : refused) EXPECT_FALSE(OpenWebPage(address)) << address;
  ASSERT_TRUE(OpenWebPage("https://127.0.0.1:8642/Chat.htm"));
  ASSERT_TRUE(WaitForFile(record));
  // Only the accepted address reached the opener.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::ReadFileBytes(record), "https://127.0.0.1:8642/Chat.htm\n");
}

// Either variable alone has to be enough for a no, and the flag must be found among others. For an
// ordinary user with no such setting nothing is checked.
TEST(WebSandboxCanRun, NotForRootNorWithTheSandboxSwitchedOff) {
  {
    ScopedEnv off("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_FALSE(WebSandboxCanRun());
  }
  {
    ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging --no-sandbox");
    EXPECT_FALSE(WebSandboxCanRun());
  }
  if (geteuid() == 0) {
    EXPECT_FALSE(WebSandboxCanRun());
  }
}

// Builds a small Wine prefix with system.reg, a C drive, its link in dosdevices and a game folder.
// Public is the only user folder made here; each test adds the others, because which of them exist
// decides the result.
class GameUserSettingsFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    prefix_ = tmp_ / "prefix";
    test::WriteFileBytes(prefix_ / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(prefix_ / "drive_c" / "users" / "Public");
    fs::create_directories(prefix_ / "drive_c" / "Games" / "World_of_Tanks");
    fs::create_directories(prefix_ / "dosdevices");
    // The target counts from dosdevices, so ../drive_c is the drive_c of this prefix.
    fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
  }
  fs::path game() const { return prefix_ / "drive_c" / "Games" / "World_of_Tanks"; }

  TempDir tmp_;
  fs::path prefix_;
};

TEST_F(GameUserSettingsFolderTest, InsideAPrefixUsesThePrefixUsersRoamingFolder) {
  const fs::path alice = prefix_ / "drive_c" / "users" / "alice";
  fs::create_directories(alice / "AppData" / "Roaming");
  const fs::path expected = alice / "AppData" / "Roaming" / "Wargaming.net" / "WorldOfTanks";

  ScopedEnv user("USER", "alice");
  EXPECT_EQ(GameUserSettingsFolder(game()), expected);
  // Reached through the prefix's drive link.
  EXPECT_EQ(GameUserSettingsFolder(prefix_ / "dosdevices" / "c:" / "Games" / "World_of_Tanks"), expected);

  // Another login name: the one user folder of the prefix that is not Public.
  ScopedEnv other("USER", "bob");
  // bob has no folder in the prefix, and with Public left out only alice remains.
  EXPECT_EQ(GameUserSettingsFolder(game()), expected);
}

// Two users exist here, so the login name has to decide between them.
TEST_F(GameUserSettingsFolderTest, PrefersTheLoginNameAndTheExistingSpelling) {
  fs::create_directories(prefix_ / "drive_c" / "users" / "alice" / "AppData" / "Roaming");
  const fs::path steam = prefix_ / "drive_c" / "users" / "steamuser" / "AppData" / "Roaming";
  // File names on Linux differ by letter case, so using the usual spelling beside this folder
  // would create a second one and miss the settings already there.
  fs::create_directories(steam / "wargaming.net" / "worldoftanks");
  ScopedEnv user("USER", "steamuser");
  EXPECT_EQ(GameUserSettingsFolder(game()), steam / "wargaming.net" / "worldoftanks");
}

// carol has no AppData folder, so Application Data takes its place. The game's own folders do not
// exist yet and are appended in their usual spelling.
TEST_F(GameUserSettingsFolderTest, OlderPrefixLayoutWithApplicationData) {
  const fs::path legacy = prefix_ / "drive_c" / "users" / "carol" / "Application Data";
  fs::create_directories(legacy);
  ScopedEnv user("USER", "carol");
  EXPECT_EQ(GameUserSettingsFolder(game()), legacy / "Wargaming.net" / "WorldOfTanks");
}

// No folder above the game is a prefix, so the answer comes from XDG_DATA_HOME. It is given
// although the xdg folder does not exist, and an empty game path leads to the same place.
TEST_F(GameUserSettingsFolderTest, OutsideAPrefixUsesTheRoamingFolder) {
  ScopedEnv data("XDG_DATA_HOME", (tmp_ / "xdg").string());
  fs::create_directories(tmp_ / "native" / "WoT");
  EXPECT_EQ(GameUserSettingsFolder(tmp_ / "native" / "WoT"), tmp_ / "xdg" / "Wargaming.net" / "WorldOfTanks");
  EXPECT_EQ(GameUserSettingsFolder(""), tmp_ / "xdg" / "Wargaming.net" / "WorldOfTanks");
}

}  // namespace
}  // namespace pallax::platform
