/*
 * Drives a ModFetchAhead from two threads against a test FTP server: the test thread plans mods
 * and takes them, while a second thread holds the connection's lock and runs Serve. A taken mod
 * arrives as temporary files, with the reason for each failure, and the taker must place or
 * discard those files. Close has to come before the join, because the join waits for Serve to
 * return. The temporary files left in ZIP and IMG show whether anything was left behind.
 */
#include "catalogue/mod_fetch_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_test_env.h"
#include "core/paths.h"

namespace pallax {
namespace {

using test::CatalogueEnv;
using test::PublishMod;
using test::ReadFileBytes;

// Looks only at the direct entries of the two folders. The iterator throws when ZIP or IMG is
// missing, so both must exist before the call.
std::vector<std::string> TemporaryFilesIn(const fs::path& data) {
  std::vector<std::string> found;
  for (const char* sub : {"ZIP", "IMG"}) {
    for (const auto& entry : fs::directory_iterator(data / sub)) {
      if (IsTemporaryFileName(entry.path().filename().string())) found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

struct FetchEnv : CatalogueEnv {
  FetchEnv() {
    for (const char* id : {"1", "2", "3", "4"}) {
      PublishMod(server, tmp / "scratch", id, {{"res_mods\\x\\" + std::string(id) + ".txt", id}}, "v2", {0});
    }
    conn.SetParams(server.params());
    // A fatal gtest assertion cannot be used in a constructor, so a failed connection throws and
    // ends the test here.
    if (!conn.Connect().ok()) throw std::runtime_error("connect failed");
  }
  ModPaths Paths(const std::string& id) { return MirrorPathsFor(data, id).value(); }
  // As a member of the derived struct, the connection is destroyed before the server in the base.
  FtpConnection conn{"fetch"};
};

TEST(ModFetchAhead, TakesPlannedAndUnplannedModsAndLeavesNothingBehind) {
  FetchEnv env;
  for (const PictureRule rule : {PictureRule::kEach, PictureRule::kSecondGatesThird}) {
    SCOPED_TRACE(rule == PictureRule::kEach ? "each picture" : "second gates third");
    ModFetchAhead fetch(env.conn, rule, 1);
    fetch.Plan({env.Paths("1"), env.Paths("2"), env.Paths("3")});
    std::thread serving([&] {
      auto hold = env.conn.Lock();
      fetch.Serve();
    });
    std::vector<FetchedMod> taken;
    taken.push_back(fetch.Take(env.Paths("2")));  // mod 1 is dropped
    taken.push_back(fetch.Take(env.Paths("4")));  // not planned: fetched next
    taken.push_back(fetch.Take(env.Paths("1")));  // dropped before: fetched again
    taken.push_back(fetch.Take(env.Paths("3")));
    fetch.Close();
    serving.join();

    const char* ids[] = {"2", "4", "1", "3"};
    for (std::size_t k = 0; k < taken.size(); ++k) {
      FetchedMod& m = taken[k];
      SCOPED_TRACE(std::string("mod ") + ids[k]);
      const ModPaths paths = env.Paths(ids[k]);
      EXPECT_EQ(m.id, ids[k]);
      ASSERT_TRUE(m.archive.ok()) << m.archive.error().message;
      EXPECT_EQ(m.archiveHeld.parent_path(), paths.zip.parent_path());
      EXPECT_TRUE(IsTemporaryFileName(m.archiveHeld.filename().string()));
      EXPECT_EQ(ReadFileBytes(m.archiveHeld), ReadFileBytes(env.server.path(std::string(ids[k]) + ".zip")));
      // Picture 0 is on the server, 1 and 2 are not; with the gate, 2 is not asked for.
      ASSERT_EQ(m.pictures.size(), rule == PictureRule::kEach ? 3u : 2u);
      // With one archive and this one picture held per mod, four taken mods make 4 x 2 = 8
      // temporary files in the count below.
      EXPECT_EQ(m.pictures[0].outcome, FetchedPicture::Outcome::kFetched);
      EXPECT_EQ(ReadFileBytes(m.pictures[0].held), "jpeg " + std::string(ids[k]) + " v2");
      for (std::size_t i = 1; i < m.pictures.size(); ++i) {
        EXPECT_EQ(m.pictures[i].index, static_cast<int>(i));
        EXPECT_EQ(m.pictures[i].outcome, FetchedPicture::Outcome::kNotOnServer);
        EXPECT_TRUE(m.pictures[i].held.empty());
      }
    }
    // Only what was taken is still held; placing one moves it, discarding the rest removes them.
    EXPECT_EQ(TemporaryFilesIn(env.data).size(), 2 * taken.size());
    ASSERT_TRUE(PlaceHeldFile(taken[0].archiveHeld, env.Paths("2").zip).ok());
    // The file now lies at its final place, so the path is emptied before DiscardFetched goes over
    // what the mod still holds.
    taken[0].archiveHeld.clear();
    EXPECT_EQ(ReadFileBytes(env.Paths("2").zip), ReadFileBytes(env.server.path("2.zip")));
    for (FetchedMod& m : taken) DiscardFetched(m);
    EXPECT_EQ(TemporaryFilesIn(env.data), std::vector<std::string>{});
    // Both picture rules run in the same environment, so the placed archive is removed before the
    // next round.
    fs::remove(env.Paths("2").zip);
  }
}

TEST(ModFetchAhead, FailuresAreHandedOverWithTheirReasons) {
  FetchEnv env;
  env.server.WriteFile("5-1.jpg", "jpeg 5");  // no archive, no picture 0, a picture 1
  // Picture 1 exists here and opens the gate, so picture 2 is asked for as well and gets its own
  // kNotOnServer entry: three entries, where the gated round of the first test had two.
  ModFetchAhead fetch(env.conn, PictureRule::kSecondGatesThird);
  fetch.Plan({env.Paths("5")});
  std::thread serving([&] {
    auto hold = env.conn.Lock();
    fetch.Serve();
  });
  FetchedMod m = fetch.Take(env.Paths("5"));
  fetch.Close();
  serving.join();
  ASSERT_FALSE(m.archive.ok());
  EXPECT_EQ(m.archive.error().code, kFtpFileMissing);
  EXPECT_TRUE(m.archiveHeld.empty());
  ASSERT_EQ(m.pictures.size(), 3u);
  EXPECT_EQ(m.pictures[0].outcome, FetchedPicture::Outcome::kNotOnServer);
  EXPECT_EQ(m.pictures[1].outcome, FetchedPicture::Outcome::kFetched);
  EXPECT_EQ(m.pictures[2].outcome, FetchedPicture::Outcome::kNotOnServer);
  DiscardFetched(m);
  EXPECT_EQ(TemporaryFilesIn(env.data), std::vector<std::string>{});
}

TEST(ModFetchAhead, ClosingDeletesWhatWasFetchedAndNotTaken) {
  FetchEnv env;
  {
    ModFetchAhead fetch(env.conn, PictureRule::kEach, 3);
    fetch.Plan({env.Paths("1"), env.Paths("2"), env.Paths("3"), env.Paths("4")});
    std::thread serving([&] {
      auto hold = env.conn.Lock();
      fetch.Serve();
    });
    FetchedMod first = fetch.Take(env.Paths("1"));
    // Mod 1 must be out of the way for the count below: mods 2, 3 and 4 with an archive and a
    // picture each make the 6 files waited for.
    DiscardFetched(first);
    // Let the thread run ahead (up to three mods) before closing.
    for (int i = 0; i < 200 && TemporaryFilesIn(env.data).size() < 6; ++i) {
      // At most 200 pauses of 10 ms, about two seconds. Running out of time is no failure, as the
      // final check holds for however many files were fetched.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fetch.Close();
    serving.join();
  }
  EXPECT_EQ(TemporaryFilesIn(env.data), std::vector<std::string>{});
}

}  // namespace
}  // namespace pallax
