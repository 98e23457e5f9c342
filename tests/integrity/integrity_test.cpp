// Verify, repair and conflicts of installed mods: mods installed by the real
// install run from a loopback FTP server, then damaged the ways players and
// game updates damage them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "install/install_test_env.h"
#include "integrity/conflicts.h"
#include "integrity/repair.h"
#include "integrity/verify.h"
#include "integrity/verify_index.h"

namespace pallax::test {
namespace {

// The lengths are chosen around the 64-byte block. 56 bytes is the shortest message whose padding
// needs a second block (56 + 1 + 8 = 65), and 1000000 bytes fill exactly 15625 blocks. Each input
// is hashed from memory and again from a file, and both have to give the published digest.
TEST(Sha256, KnownDigestsAndFilesAcrossChunkBoundaries) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  TempDir tmp("pallax-sha");
  for (const auto& c : cases) {
    // Cut to 20 characters so that a failure does not print the million-byte input.
    SCOPED_TRACE(c.input.substr(0, 20) + " (" + std::to_string(c.input.size()) + " bytes)");
    EXPECT_EQ(Sha256Hex(c.input), c.digest);
    WriteFileBytes(tmp / "f", c.input);
    auto fromFile = Sha256OfFile(tmp / "f");
    ASSERT_TRUE(fromFile.ok()) << fromFile.error().message;
    EXPECT_EQ(fromFile.value(), c.digest);
  }
  // Fed in pieces that straddle the 64-byte blocks.
  Sha256 pieces;
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (std::size_t k = 0; k < text.size(); k += 7) pieces.Update(text.data() + k, std::min<std::size_t>(7, text.size() - k));
  EXPECT_EQ(Sha256Hex(text), cases[2].digest);
  // A file that does not exist gives an error, not the digest of empty input.
  EXPECT_FALSE(Sha256OfFile(tmp / "missing").ok());
}

TEST(IsConfigPath, OnlyTheTwoConfigurationFolders) {
  // A path counts when it lies below res_mods\configs or mods\configs, with either slash and in
  // any case. The false rows mark the limits: the folder itself, a longer name with the same
  // beginning (configsX), a configs folder one level deeper, and configs without a mod folder
  // above it.
  const struct {
    const char* rel;
    bool config;
  } cases[] = {
      {"res_mods\\configs\\xvm\\xvm.xc", true},
      {"mods\\configs\\mod\\settings.json", true},
      {"RES_MODS/Configs/xvm/xvm.xc", true},
      {"res_mods\\1.0.0\\configs\\marker.cfg", false},
      {"res_mods\\configs", false},
      {"res_mods\\configsX\\a", false},
      {"mods\\1.0.0\\mod.wotmod", false},
      {"configs\\a.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsConfigPath(c.rel), c.config) << c.rel;
}

// Mod 1: a plain file and a package file of mods\; mod 2: an XVM configuration
// file and a plain file. Both installed by the install run.
class IntegrityEnv : public InstallEnv {
 public:
  static constexpr const char* kOne = "res_mods\\1.0.0\\gui\\one.txt";
  static constexpr const char* kWotmod = "mods\\1.0.0\\one.wotmod";
  static constexpr const char* kXvm = "res_mods\\configs\\xvm\\xvm.xc";
  static constexpr const char* kTwo = "res_mods\\1.0.0\\gui\\two.txt";

  // Publishes both mods on the test server and installs them, so each test starts with matching
  // copies in the mirror and in the game. The contents are picked for the damage rows below, so
  // changing one shifts the sizes and texts expected there.
  IntegrityEnv() {
    ModSpec one;
    one.id = "1";
    // 13 bytes, the same as the "ONE contents" that tests write over it, so only reading the
    // contents can show that change.
    one.files[kOne] = "one contents\n";
    one.files[kWotmod] = std::string(70000, 'w');
    Publish(one);
    ModSpec two;
    two.id = "2";
    // 20 bytes. Putting blue for red makes it 21, which is where "size 21, package 20" comes from.
    two.files[kXvm] = "{ \"colour\": \"red\" }\n";
    two.files[kTwo] = "two\n";
    Publish(two);
    Install({"1", "2"});
  }

  // Replaces the whole download queue, then runs the install. It throws because the constructor
  // calls it and an ASSERT cannot be used there; GoogleTest reports the exception as a failed
  // test.
  void Install(const std::vector<std::string>& ids) {
    ctx.state.DownloadQueue = ids;
    Status s = DownloadAndInstallMods(ctx, host);
    if (!s.ok()) throw std::runtime_error("install: " + s.error().message);
  }

  // With no ids it covers the installed mods. An exception means that the verify itself could not
  // run; damage it finds comes back in the report.
  VerifyReport Verify(std::vector<std::string> ids = {}) {
    auto report = VerifyInstalledMods({data, game, std::move(ids), {}});
    if (!report.ok()) throw std::runtime_error("verify: " + report.error().message);
    return report.value();
  }

  // configs decides whether a changed configuration file may be overwritten. Files that could not
  // be repaired show up in the report and do not throw.
  RepairReport Repair(bool configs) {
    auto report = RepairInstalledMods(ctx, {data, game, {}, configs, {}});
    if (!report.ok()) throw std::runtime_error("repair: " + report.error().message);
    return report.value();
  }
};

// Findings are compared as text in report order, so a changed order fails a test as well.
std::vector<std::string> FindingLines(const VerifyReport& report) {
  std::vector<std::string> lines;
  for (const auto& f : report.findings) lines.push_back(FindingLine(f));
  return lines;
}

std::vector<std::string> OutcomeLines(const RepairReport& report) {
  std::vector<std::string> lines;
  for (const auto& o : report.outcomes) lines.push_back(RepairLine(o));
  return lines;
}

using Strings = std::vector<std::string>;

// Each row does one kind of damage and gives the findings before the repair, the outcome of each
// file, the ids of the mods fetched again, and the findings that remain. The last list is filled
// where the repair leaves a file alone on purpose.
TEST(VerifyAndRepair, EachKindOfDamage) {
  const struct Row {
    const char* name;
    std::function<void(IntegrityEnv&)> damage;
    Strings findings;
    bool configs;
    Strings outcomes;
    Strings refetched;
    Strings findingsAfter;
  } rows[] = {
      {"a deleted file",
       [](IntegrityEnv& e) { fs::remove(e.GamePath(IntegrityEnv::kOne)); },
       {"1: missing: res_mods\\1.0.0\\gui\\one.txt"},
       false,
       {"1: copied: res_mods\\1.0.0\\gui\\one.txt"},
       {},
       {}},
      {"a changed file of the same size",
       [](IntegrityEnv& e) { WriteFileBytes(e.GamePath(IntegrityEnv::kOne), "ONE contents\n"); },
       {"1: changed: res_mods\\1.0.0\\gui\\one.txt (contents differ)"},
       false,
       {"1: copied: res_mods\\1.0.0\\gui\\one.txt"},
       {},
       {}},
      {"a changed file of another size",
       [](IntegrityEnv& e) { WriteFileBytes(e.GamePath(IntegrityEnv::kWotmod), "short"); },
       {"1: changed: mods\\1.0.0\\one.wotmod (size 5, package 70000)"},
       false,
       {"1: copied: mods\\1.0.0\\one.wotmod"},
       {},
       {}},
      {"a changed configuration file is reported, not repaired",
       [](IntegrityEnv& e) { WriteFileBytes(e.GamePath(IntegrityEnv::kXvm), "{ \"colour\": \"blue\" }\n"); },
       {"2: changed: res_mods\\configs\\xvm\\xvm.xc (size 21, package 20)"},
       false,
       {"2: kept (configuration file): res_mods\\configs\\xvm\\xvm.xc"},
       {},
       {"2: changed: res_mods\\configs\\xvm\\xvm.xc (size 21, package 20)"}},
      {"a changed configuration file with configs",
       [](IntegrityEnv& e) { WriteFileBytes(e.GamePath(IntegrityEnv::kXvm), "{ \"colour\": \"blue\" }\n"); },
       {"2: changed: res_mods\\configs\\xvm\\xvm.xc (size 21, package 20)"},
       true,
       {"2: copied: res_mods\\configs\\xvm\\xvm.xc"},
       {},
       {}},
      {"a damaged package: the archive is fetched again from the server",
       [](IntegrityEnv& e) {
         // With the mirror copy gone as well, there is nothing to copy from until the package is
         // fetched again. The one path therefore gives two findings but a single outcome.
         fs::remove(e.DataPath("Files\\1\\" + std::string(IntegrityEnv::kOne)));
         fs::remove(e.GamePath(IntegrityEnv::kOne));
       },
       {"1: not in package: res_mods\\1.0.0\\gui\\one.txt", "1: missing: res_mods\\1.0.0\\gui\\one.txt"},
       false,
       {"1: copied: res_mods\\1.0.0\\gui\\one.txt"},
       {"1"},
       {}},
      {"a missing package and archive",
       [](IntegrityEnv& e) {
         // Without a package there is nothing to compare the game files with, so the changed
         // two.txt is not reported at first. Once the package is back, the second verify sees it:
         // "two" and "TWO" have the same size, hence "contents differ".
         fs::remove_all(e.DataPath("Files\\2"));
         fs::remove(e.DataPath("ZIP\\2.zip"));
         WriteFileBytes(e.GamePath(IntegrityEnv::kTwo), "TWO\n");
       },
       {"2: package missing"},
       false,
       // The fresh package holds the archive's default options: a changed file is left.
       {"2: kept (package fetched again): res_mods\\1.0.0\\gui\\two.txt (install the mod again to choose its options)"},
       {"2"},
       {"2: changed: res_mods\\1.0.0\\gui\\two.txt (contents differ)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh installation for each row, so no damage or repair carries over to the next.
    IntegrityEnv env;
    WriteFileBytes(env.zone / "outside.txt", "not the game's\n");
    // Taken before the damage and without the data and game folders, which the repair may change.
    // What is left, the server's files included, has to stay the same.
    const auto outside = Tree(env.tmp.path(), {env.data, env.game});
    // Proves that the installation starts without findings, so those that follow come from the
    // row's damage.
    ASSERT_TRUE(env.Verify().clean()) << testing::PrintToString(FindingLines(env.Verify()));

    row.damage(env);
    EXPECT_EQ(FindingLines(env.Verify()), row.findings);
    const RepairReport repaired = env.Repair(row.configs);
    EXPECT_EQ(OutcomeLines(repaired), row.outcomes);
    EXPECT_EQ(repaired.refetched, row.refetched);
    EXPECT_EQ(FindingLines(env.Verify()), row.findingsAfter);
    // The server and everything beside the two folders is as it was.
    EXPECT_EQ(Tree(env.tmp.path(), {env.data, env.game}), outside);
  }
}

TEST(VerifyAndRepair, AFileLinkedOutOfTheGameFolderIsRefusedNeverFollowed) {
  IntegrityEnv env;
  const fs::path outside = env.zone / "outside.txt";
  WriteFileBytes(outside, "not the game's\n");
  // The link needs the name, so the installed file has to go first.
  fs::remove(env.GamePath(IntegrityEnv::kOne));
  fs::create_symlink(outside, env.GamePath(IntegrityEnv::kOne));

  const VerifyReport report = env.Verify();
  ASSERT_EQ(report.findings.size(), 1u) << testing::PrintToString(FindingLines(report));
  // The link is reported as such. Following it would report changed contents and tie the finding
  // to a file outside the game.
  EXPECT_EQ(report.findings[0].kind, FindingKind::Refused);
  // Allowing configuration files does not loosen this: the link is still not repaired, and the
  // report as a whole counts as failed.
  const RepairReport repaired = env.Repair(true);
  ASSERT_EQ(repaired.outcomes.size(), 1u);
  EXPECT_EQ(repaired.outcomes[0].action, RepairAction::NotRepairable);
  EXPECT_FALSE(repaired.ok());
  EXPECT_EQ(ReadFileBytes(outside), "not the game's\n");
  // The link itself also stays as it was, neither replaced nor deleted.
  EXPECT_TRUE(fs::is_symlink(env.GamePath(IntegrityEnv::kOne)));
}

// The extracted package is gone and the server has no archive to send, so the repair finds no
// source for the file.
TEST(VerifyAndRepair, AFailedFetchIsReportedAsAFailure) {
  IntegrityEnv env;
  fs::remove_all(env.DataPath("Files\\1"));
  fs::remove(env.GamePath(IntegrityEnv::kOne));
  fs::remove(env.server.path("1.zip"));
  const RepairReport repaired = env.Repair(false);
  // Lists fetches that worked, so a failed one leaves it empty and shows in the outcomes instead.
  EXPECT_TRUE(repaired.refetched.empty());
  EXPECT_FALSE(repaired.ok());
  ASSERT_FALSE(repaired.outcomes.empty());
  for (const auto& o : repaired.outcomes) EXPECT_EQ(o.action, RepairAction::Failed) << RepairLine(o);
  EXPECT_FALSE(fs::exists(env.GamePath(IntegrityEnv::kOne)));
}

// An unknown id does not fail the verify. It gets a finding of its own and stays out of the list
// of verified mods, while mod 2 is checked as usual.
TEST(Verify, IdsThatAreNotInstalledAreFindings) {
  IntegrityEnv env;
  const VerifyReport report = env.Verify({"2", "7"});
  EXPECT_EQ(report.mods, Strings{"2"});
  EXPECT_EQ(FindingLines(report), Strings{"7: not installed"});
}

TEST(Verify, AModWhoseMarkerTheScanRemovedIsStillVerified) {
  IntegrityEnv env;
  fs::remove(env.GamePath(IntegrityEnv::kOne));
  CatalogueHost quiet;
  ASSERT_TRUE(ScanWotDir(env.ctx, quiet).ok());
  // Guards the premise: if the scan had left the marker, the next check would prove nothing.
  ASSERT_FALSE(fs::exists(env.DataPath("INF_ACTIVE\\1.inf")));
  // Mod 1 still has one.wotmod in the game, which is enough for it to count as installed without
  // its marker.
  EXPECT_EQ(FindingLines(env.Verify()), Strings{"1: missing: res_mods\\1.0.0\\gui\\one.txt"});
  // A mod only in the mirror, none of its files in the game, is not installed.
  ModSpec three;
  three.id = "3";
  three.files["res_mods\\1.0.0\\gui\\three.txt"] = "three\n";
  env.PutLocally(three);
  EXPECT_EQ(env.Verify().mods, (Strings{"1", "2"}));
}

// Moves every file below root an hour back, out of the window in which a
// digest is not kept.
void AgeFiles(const fs::path& root) {
  // Each file moves back from its own time, so differences between files are kept. Folders are
  // left out.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::hours(1));
  }
}

// The index remembers digests between runs. The hashed count shows how many files were really
// read, which the findings alone cannot tell.
TEST(VerifyIndex, OnlyFilesWhoseSizeOrTimeChangedAreReadAgain) {
  IntegrityEnv env;
  AgeFiles(env.game);
  AgeFiles(env.data / "Files");
  // Equal sizes: both sides of every file are read once.
  EXPECT_EQ(env.Verify().hashed, 8u);
  EXPECT_TRUE(fs::exists(env.data / kVerifyIndexName));
  EXPECT_EQ(env.Verify().hashed, 0u);

  // Same size, new contents, another time stamp: that game file alone is read.
  const fs::path one = env.GamePath(IntegrityEnv::kOne);
  WriteFileBytes(one, "ONE contents\n");
  // The write set the time to now. Going back 30 minutes puts it outside the recent window, yet
  // still apart from the hour-old time in the index.
  fs::last_write_time(one, fs::last_write_time(one) - std::chrono::minutes(30));
  const VerifyReport changed = env.Verify();
  // Just the game copy is read: its package copy has not changed, so that digest comes from the
  // index.
  EXPECT_EQ(changed.hashed, 1u);
  EXPECT_EQ(FindingLines(changed), Strings{"1: changed: res_mods\\1.0.0\\gui\\one.txt (contents differ)"});

  // A damaged index costs reading again, nothing else.
  WriteFileBytes(env.data / kVerifyIndexName, "PallaxVerifyIndex 1\nnot\ta\tline\n\x01\x02");
  // All 8 are read again, even though the damaged index still starts with a header line.
  const VerifyReport again = env.Verify();
  EXPECT_EQ(again.hashed, 8u);
  EXPECT_EQ(FindingLines(again), FindingLines(changed));
}

// The second run reads all 8 again, because digests of files this new are not kept. The ageing in
// the test above is what lets the index take effect.
TEST(VerifyIndex, FilesChangedJustBeforeTheVerifyAreReadEveryTime) {
  IntegrityEnv env;
  // Fresh files: a change within the same time-stamp tick would go unseen.
  EXPECT_EQ(env.Verify().hashed, 8u);
  EXPECT_EQ(env.Verify().hashed, 8u);
}

TEST(VerifyIndex, AnIndexThatCannotBeWrittenLeavesTheFindingsAsTheyAre) {
  IntegrityEnv env;
  // A folder with something in it takes the index's name, so no file can be written there.
  fs::create_directories(env.data / kVerifyIndexName / "in the way");
  fs::remove(env.GamePath(IntegrityEnv::kOne));
  const VerifyReport report = env.Verify();
  EXPECT_EQ(FindingLines(report), Strings{"1: missing: res_mods\\1.0.0\\gui\\one.txt"});
  // The write error travels inside the report. If it failed the whole verify, env.Verify would
  // throw before this line.
  EXPECT_FALSE(report.indexError.empty());
}

// Mods 3 and 4 write the same file under names that differ only in case. Which one wins depends on
// the game file and on what is still to be installed, so the test changes each in turn.
TEST(Conflicts, TwoModsWritingOneFileWithTheWinner) {
  IntegrityEnv env;
  ModSpec three, four;
  three.id = "3";
  three.files["res_mods\\1.0.0\\gui\\Shared.txt"] = "three's\n";
  // Written by mod 3 alone, so it must not appear as a conflict.
  three.files["res_mods\\1.0.0\\gui\\three.txt"] = "3\n";
  four.id = "4";
  four.files["RES_MODS\\1.0.0\\GUI\\shared.txt"] = "four's\n";
  env.Publish(three);
  env.Publish(four);
  // Two separate runs fix the order: mod 4 is copied last, and the game ends up with its contents.
  env.Install({"3"});
  env.Install({"4"});

  // The third field holds the mods about to be installed. Empty, the winner is found by comparing
  // the game file with each package.
  auto conflicts = FindConflicts({env.data, env.game, {}});
  ASSERT_TRUE(conflicts.ok()) << conflicts.error().message;
  ASSERT_EQ(conflicts->size(), 1u);
  EXPECT_EQ(ConflictLine(conflicts->front()),
            "res_mods\\1.0.0\\gui\\Shared.txt: 3, 4 -> 4 (its package matches the game file)");

  // Mod 3 checked again: it will be copied last.
  conflicts = FindConflicts({env.data, env.game, {"3"}});
  ASSERT_EQ(conflicts->size(), 1u);
  // Named as the installed mod's record names it.
  EXPECT_EQ(ConflictLine(conflicts->front()), "RES_MODS\\1.0.0\\GUI\\shared.txt: 4, 3 -> 3 (installed last)");

  // Changed by hand: neither wins.
  WriteFileBytes(env.GamePath("res_mods\\1.0.0\\gui\\Shared.txt"), "mine\n");
  // The contents now match neither package, and a winner must not be guessed from the install
  // order.
  conflicts = FindConflicts({env.data, env.game, {}});
  ASSERT_EQ(conflicts->size(), 1u);
  EXPECT_EQ(ConflictLine(conflicts->front()),
            "res_mods\\1.0.0\\gui\\Shared.txt: 3, 4 -> no winner (the game file matches no package: changed since)");

  // Checking mod 3 would overwrite one file of mod 4, and the other way round.
  const auto overwritten = ModsOverwrittenBy(env.data, "3");
  ASSERT_EQ(overwritten.size(), 1u);
  EXPECT_EQ(overwritten[0].id, "4");
  EXPECT_EQ(overwritten[0].files, 1u);
  // Mod 1 shares no file with another mod and 99 does not exist; both give an empty list, not an
  // error.
  EXPECT_TRUE(ModsOverwrittenBy(env.data, "1").empty());
  EXPECT_TRUE(ModsOverwrittenBy(env.data, "99").empty());
  // The mod list turns ids into names: mod 4 would overwrite a file of id 3, whose line begins
  // with Three. With nothing to overwrite, the warning is an empty string.
  EXPECT_EQ(OverwriteWarning(env.data, "4", {"Three,3,Tools,x,Optional=NEIN", "Four,4,Tools,x,Optional=NEIN"}),
            "Four overwrites 1 file of the installed mod Three");
  EXPECT_EQ(OverwriteWarning(env.data, "1", {}), "");
}

}  // namespace
}  // namespace pallax::test
