#include "catalogue/consistency_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// Enough records that the reading is shared among threads: every kind of
// outcome spread over the order, and a record that cannot be read late in it.
TEST(ConsistencyScan, ManyRecordsGiveTheMarkersOfOneByOne) {
  constexpr int kRecords = 600;
  auto name = [](int i) { return std::to_string(i) + ".inf"; };
  auto kind = [](int i) { return i % 5; };  // 0 new marker, 1 same marker, 2 stale marker, 3 missing file, 4 empty
  auto setUp = [&](ScanEnv& env) {
    for (int i = 1; i <= kRecords; ++i) {
      const std::string file = "res_mods\\m" + std::to_string(i % 40) + "\\f" + std::to_string(i) + ".txt";
      const std::string onDisk = "res_mods/M" + std::to_string(i % 40) + "/F" + std::to_string(i) + ".TXT";
      switch (kind(i)) {
        case 0:
          WriteFileBytes(env.record(name(i)), Lines({file}));
          WriteFileBytes(env.gameFile(onDisk), "x");
          break;
        case 1:
          WriteFileBytes(env.record(name(i)), Lines({file}));
          WriteFileBytes(env.gameFile(onDisk), "x");
          WriteFileBytes(env.marker(name(i)), Lines({file}));
          break;
        case 2:
          WriteFileBytes(env.record(name(i)), Lines({file, "mods\\shared.wotmod"}));
          WriteFileBytes(env.gameFile(onDisk), "x");
          WriteFileBytes(env.marker(name(i)), "stale\r\n");
          break;
        case 3:
          WriteFileBytes(env.record(name(i)), Lines({file}));
          WriteFileBytes(env.marker(name(i)), "old\r\n");
          break;
        case 4:
          WriteFileBytes(env.record(name(i)), "");
          WriteFileBytes(env.marker(name(i)), "kept\r\n");
          break;
      }
    }
    WriteFileBytes(env.gameFile("mods/shared.wotmod"), "x");
  };

  ScanEnv env;
  setUp(env);
  ASSERT_TRUE(ScanWotDir(env.ctx, env.host).ok());
  for (int i = 1; i <= kRecords; ++i) {
    const bool expected = kind(i) != 3;
    ASSERT_EQ(fs::exists(env.marker(name(i))), expected) << name(i);
    if (kind(i) == 4) {
      EXPECT_EQ(ReadFileBytes(env.marker(name(i))), "kept\r\n") << name(i);
    } else if (kind(i) != 3) {
      EXPECT_EQ(ReadFileBytes(env.marker(name(i))), ReadFileBytes(env.record(name(i)))) << name(i);
    }
  }
  EXPECT_TRUE(env.ctx.log.Lines().empty());

  // A record that cannot be read (more lines than a text file may have) ends
  // the scan there: the records before it in name order are handled, those
  // after it are not.
  ScanEnv broken;
  setUp(broken);
  const std::string tooLong(kMaxTextFileLines + 1, '\n');
  WriteFileBytes(broken.record("500.inf"), tooLong);  // "500.inf" sorts between "50.inf" and "501.inf"
  EXPECT_FALSE(ScanWotDir(broken.ctx, broken.host).ok());
  ASSERT_EQ(broken.ctx.log.Lines().size(), 2u);
  EXPECT_EQ(broken.ctx.log.Lines()[1], "ERROR: Scanning failed! Count1: 0   Count2: 0    i2: 0");
  for (int i : {5, 10, 50, 1, 100, 499}) {
    EXPECT_TRUE(fs::exists(broken.marker(name(i)))) << name(i) << " comes before the broken record";
  }
  for (int i : {505, 510, 55, 60, 600}) {  // new markers after it in name order are not written
    ASSERT_EQ(kind(i), 0);
    EXPECT_FALSE(fs::exists(broken.marker(name(i)))) << name(i) << " comes after it";
  }
  for (int i : {503, 8, 98}) {  // nor are stale markers after it deleted
    ASSERT_EQ(kind(i), 3);
    EXPECT_TRUE(fs::exists(broken.marker(name(i)))) << name(i) << " comes after it";
  }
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

// A host that hands the scan one read-ahead, as the console's start-up does.
class ReadAheadHost : public RecordingHost {
 public:
  std::shared_ptr<ScanReadAhead> ahead;
  std::shared_ptr<ScanReadAhead> TakeScanReadAhead() override { return std::move(ahead); }
};

TEST(ConsistencyScan, AReadAheadStandsOnlyForTheSameFoldersWithNobodyBetween) {
  // The game file goes away after the read-ahead has read: a scan that uses
  // the read-ahead writes the marker, one that reads anew does not.
  struct Case {
    const char* what;
    bool otherGameFolder;  // the read-ahead read another game folder
    bool lockBetween;      // another worker took the marker folder in between
    bool markerAfter;
  };
  const Case cases[] = {
      {"same folders, nobody between: the findings are used", false, false, true},
      {"a marker writer came between: the scan reads anew", false, true, false},
      {"another game folder: the scan reads anew", true, false, false},
  };
  for (const auto& c : cases) {
    ScanEnv env;
    ReadAheadHost host;
    WriteFileBytes(env.record("3.inf"), Lines({"res_mods\\a.txt"}));
    WriteFileBytes(env.gameFile("res_mods/a.txt"), "x");
    fs::create_directories(env.tmp / "other" / "res_mods");
    WriteFileBytes(env.tmp / "other" / "res_mods" / "a.txt", "x");
    Folders folders = env.ctx.state.FoldersNow();
    if (c.otherGameFolder) folders.gameDir = env.tmp / "other";
    host.ahead = std::make_shared<ScanReadAhead>(folders);
    host.ahead->Wait();
    fs::remove(env.gameFile("res_mods/a.txt"));
    if (c.lockBetween) (void)LockMarkerFolder();

    EXPECT_TRUE(ScanWotDir(env.ctx, host).ok()) << c.what;
    EXPECT_EQ(fs::exists(env.marker("3.inf")), c.markerAfter) << c.what;
    EXPECT_EQ(host.ahead, nullptr) << c.what;  // handed over once
    // A later scan has no read-ahead and sees the game folder as it is.
    EXPECT_TRUE(ScanWotDir(env.ctx, host).ok()) << c.what;
    EXPECT_FALSE(fs::exists(env.marker("3.inf"))) << c.what;
  }
}

TEST(ConsistencyScan, AReadAheadLeftUnusedEndsWithItsOwner) {
  ScanEnv env;
  for (int i = 0; i < 300; ++i) WriteFileBytes(env.record(std::to_string(i) + ".inf"), Lines({"mods\\m.wotmod"}));
  WriteFileBytes(env.gameFile("mods/m.wotmod"), "x");   // a scan would write 300 markers
  { ScanReadAhead ahead(env.ctx.state.FoldersNow()); }  // a start-up that ended early
  // It wrote nothing, and the marker folder is free again.
  EXPECT_TRUE(fs::is_empty(env.tmp / "data" / "INF_ACTIVE"));
  EXPECT_TRUE(TryLockMarkerFolder().owns_lock());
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
