#include "catalogue/consistency_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_test_env.h"

namespace pallax {
namespace {

using test::Lines;
using test::ReadFileBytes;
using test::RecordingHost;
using test::TempDir;
using test::WriteFileBytes;

struct ScanEnv {
  // uiThread: the closing calls run on one thread of their own, as the window
  // front end runs them on its user-interface thread.
  explicit ScanEnv(bool uiThread = false) : host(uiThread) {
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = tmp / "game";
    fs::create_directories(tmp / "data" / "INF_FILES");
    fs::create_directories(tmp / "data" / "INF_ACTIVE");
    fs::create_directories(tmp / "game");
  }
  fs::path record(const std::string& name) const { return tmp / "data" / "INF_FILES" / name; }
  fs::path marker(const std::string& name) const { return tmp / "data" / "INF_ACTIVE" / name; }
  fs::path gameFile(const std::string& rel) const { return tmp / "game" / rel; }

  TempDir tmp{"pallax-scan"};
  AppContext ctx;
  RecordingHost host;
};

TEST(ConsistencyScan, MarkersFollowTheGameFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> record;    // file list record lines
    std::vector<std::string> present;   // game files that exist (native '/')
    bool markerBefore;
    bool markerAfter;
  };
  const Case cases[] = {
      {"all files present creates the marker", {"res_mods\\0.9.20.0\\a.txt", "mods\\0.9.20.0\\b.wotmod"},
       {"res_mods/0.9.20.0/a.txt", "mods/0.9.20.0/b.wotmod"}, false, true},
      {"all files present keeps the marker", {"res_mods\\a.txt"}, {"res_mods/a.txt"}, true, true},
      {"one missing file deletes the marker", {"res_mods\\a.txt", "res_mods\\gone.txt", "res_mods\\c.txt"},
       {"res_mods/a.txt", "res_mods/c.txt"}, true, false},
      {"one missing file writes no marker", {"res_mods\\gone.txt"}, {}, false, false},
      {"an empty record leaves a marker", {}, {}, true, true},
      {"an empty record creates no marker", {}, {"res_mods/a.txt"}, false, false},
      {"game names match without regard to case", {"RES_MODS\\Configs\\X.XC"}, {"res_mods/configs/x.xc"}, false,
       true},
      {"a folder is not a file", {"res_mods"}, {"res_mods/a.txt"}, true, false},
      {"an empty line names no file", {"res_mods\\a.txt", ""}, {"res_mods/a.txt"}, true, false},
      {"a path leaving the game folder counts as missing", {"..\\outside.txt"}, {}, true, false},
  };
  for (const auto& c : cases) {
    ScanEnv env;
    WriteFileBytes(env.tmp / "outside.txt", "not the game's");
    WriteFileBytes(env.record("7.inf"), Lines(c.record));
    if (c.markerBefore) WriteFileBytes(env.marker("7.inf"), "old marker\r\n");
    for (const auto& f : c.present) WriteFileBytes(env.gameFile(f), "x");

    EXPECT_TRUE(ScanWotDir(env.ctx, env.host).ok()) << c.what;
    EXPECT_EQ(fs::exists(env.marker("7.inf")), c.markerAfter) << c.what;
    if (c.markerAfter && !c.record.empty()) {
      EXPECT_EQ(ReadFileBytes(env.marker("7.inf")), Lines(c.record)) << c.what;
    }
    EXPECT_TRUE(env.ctx.log.Lines().empty()) << c.what;
  }
}

TEST(ConsistencyScan, EveryRecordIsScannedAndClosingCallsRunInOrder) {
  ScanEnv env;
  WriteFileBytes(env.record("1.inf"), Lines({"res_mods\\one.txt"}));
  WriteFileBytes(env.record("2.inf"), Lines({"res_mods\\two.txt"}));
  WriteFileBytes(env.record("3.txt"), Lines({"res_mods\\one.txt"}));  // not a record
  WriteFileBytes(env.gameFile("res_mods/one.txt"), "1");
  WriteFileBytes(env.marker("2.inf"), "stale\r\n");
  env.ctx.state.UpToDateText = "Datenbank aktuell";
  env.ctx.state.LanguagePending = true;

  ASSERT_TRUE(ScanWotDir(env.ctx, env.host).ok());
  EXPECT_TRUE(fs::exists(env.marker("1.inf")));
  EXPECT_FALSE(fs::exists(env.marker("2.inf")));
  EXPECT_FALSE(fs::exists(env.marker("3.txt")));
  EXPECT_EQ(env.host.events(), (std::vector<std::string>{"refresh", "language"}));
  EXPECT_TRUE(env.ctx.state.UpToDateText.empty());
  EXPECT_FALSE(env.ctx.state.LanguagePending);

  // Without a pending language only the view is refreshed.
  ASSERT_TRUE(ScanWotDir(env.ctx, env.host).ok());
  EXPECT_EQ(env.host.events(), (std::vector<std::string>{"refresh", "language", "refresh"}));
}

TEST(ConsistencyScan, AMarkerThatCannotBeWrittenEndsTheScanWithItsCounters) {
  ScanEnv env;
  WriteFileBytes(env.record("1.inf"), Lines({"res_mods\\a.txt"}));
  WriteFileBytes(env.record("2.inf"), Lines({"res_mods\\a.txt", "res_mods\\b.txt", "res_mods\\c.txt"}));
  WriteFileBytes(env.record("3.inf"), Lines({"res_mods\\a.txt"}));
  for (const char* f : {"res_mods/a.txt", "res_mods/b.txt", "res_mods/c.txt"}) WriteFileBytes(env.gameFile(f), "x");
  fs::create_directories(env.marker("2.inf") / "blocker");  // a folder where the marker goes

  EXPECT_FALSE(ScanWotDir(env.ctx, env.host).ok());
  EXPECT_EQ(env.ctx.log.Lines(),
            std::vector<std::string>{"ERROR: Scanning failed! Count1: 3   Count2: 3    i2: 2"});
  EXPECT_TRUE(fs::exists(env.marker("1.inf")));   // written before the error: stays
  EXPECT_FALSE(fs::exists(env.marker("3.inf")));  // after the error: not reached
  EXPECT_EQ(env.host.events(), std::vector<std::string>{"refresh"});
}

TEST(ConsistencyScan, ASecondScanWaitsForTheFirst) {
  ScanEnv env(/*uiThread=*/true);
  WriteFileBytes(env.record("1.inf"), Lines({"res_mods\\a.txt"}));
  WriteFileBytes(env.gameFile("res_mods/a.txt"), "x");

  std::atomic<int> finished{0};
  std::vector<std::thread> scans;
  {
    // Holding the marker folder as a running scan does.
    auto held = LockMarkerFolder();
    for (int i = 0; i < 2; ++i) {
      scans.emplace_back([&] {
        (void)ScanWotDir(env.ctx, env.host);
        ++finished;
      });
    }
    // Both scans either queue up behind the lock or, if they ignored it, finish.
    while (MarkerFolderWaiters() < 2 && finished.load() == 0) std::this_thread::yield();
    EXPECT_EQ(MarkerFolderWaiters(), 2);
    EXPECT_EQ(finished.load(), 0);
    EXPECT_FALSE(fs::exists(env.marker("1.inf")));
    EXPECT_TRUE(env.host.events().empty());
  }
  for (auto& t : scans) t.join();
  EXPECT_EQ(finished.load(), 2);
  EXPECT_TRUE(fs::exists(env.marker("1.inf")));
  EXPECT_EQ(env.host.events(), (std::vector<std::string>{"refresh", "refresh"}));
}

TEST(ConsistencyScan, StartsOnItsOwnThread) {
  ScanEnv env;
  WriteFileBytes(env.record("4.inf"), Lines({"mods\\m.wotmod"}));
  WriteFileBytes(env.gameFile("mods/m.wotmod"), "x");
  std::thread t = StartScanWotDir(env.ctx, env.host);
  t.join();
  EXPECT_TRUE(fs::exists(env.marker("4.inf")));
  EXPECT_EQ(env.host.events(), std::vector<std::string>{"refresh"});
}

}  // namespace
}  // namespace pallax
