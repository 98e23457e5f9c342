/*
 * Checks how relative paths, written with either slash, become paths below a root folder, and
 * which ones are refused. The plain functions JoinUnderRoot and JoinUnderRootNoCase come first,
 * run against tables of good and bad paths and against symbolic links made in a temporary folder.
 * They then serve as the reference for PathJoiner, which keeps what it learned between calls:
 * HostileTree and kJoinerPaths put the same questions to both, and the answers must agree down to
 * the error text. Joiners that use listings are held against joiners that look at each name. A
 * last table covers IsValidModId.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_checks.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

using test::TempDir;

TEST(JoinUnderRoot, RefusesPathsThatLeaveTheRoot) {
  TempDir tmp;
  fs::create_directories(tmp / "root" / "a");
  const fs::path root = tmp / "root";
  struct Case {
    // A std::string rather than a const char*, so that a path with a NUL byte inside reaches the
    // join whole.
    std::string rel;
    int code;
  };
  // The codes also show which check comes first: "\.\" names nothing, yet it is refused as
  // absolute because of its leading separator, while ".\\." counts as empty. One letter before a
  // colon is taken for a drive even in a later part ("a\b:c"); a longer name before it is a bad
  // name. The NUL row passes its length, 5, because the bare literal would end at the NUL and turn
  // into the acceptable "a\x".
  const Case cases[] = {
      {"", kPathEmpty},
      {".", kPathEmpty},
      {"\\.\\", kPathAbsolute},
      {".\\\\.", kPathEmpty},
      {"..\\..\\x", kPathDotDot},
      {"..", kPathDotDot},
      {"a\\..\\..\\b", kPathDotDot},
      {"a/../b", kPathDotDot},     // refused even though it would stay inside
      {"a\\.. \\b", kPathDotDot},  // Windows drops the trailing blank: this is ".."
      {"a\\...\\b", kPathDotDot},
      {"/abs", kPathAbsolute},
      {"\\abs", kPathAbsolute},
      {"/", kPathAbsolute},
      {"\\\\server\\share\\x", kPathAbsolute},
      {"//server/share/x", kPathAbsolute},
      {"C:\\x", kPathDrive},
      {"c:x", kPathDrive},
      {"C:", kPathDrive},
      {"a\\D:\\x", kPathDrive},
      {"a\\b:c", kPathDrive},            // drive-relative form
      {"a\\file:stream", kPathBadName},  // alternate data stream syntax
      {"a\\x\x01y", kPathBadName},
      {"a\\x\ny", kPathBadName},
      {std::string("a\\x\0y", 5), kPathBadName},
  };
  for (const auto& c : cases) {
    auto joined = JoinUnderRoot(root, c.rel);
    // Ends the test if a path was let through, because the lines below read the error.
    // PrintToString makes control bytes visible in the output.
    ASSERT_FALSE(joined.ok()) << testing::PrintToString(c.rel) << " gave " << joined.value();
    EXPECT_EQ(joined.error().code, c.code) << testing::PrintToString(c.rel);
    EXPECT_FALSE(joined.error().message.empty());
  }
}

TEST(JoinUnderRoot, JoinsGoodPathsBelowTheRoot) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  // The only folder that exists below the root; the other rows name things that are not there, so
  // a join must succeed for paths still to be created.
  fs::create_directories(root / "res_mods");
  struct Case {
    std::string rel;
    fs::path expected;  // below root
  };
  // Names that merely contain dots ("..x", "y..") are ordinary names, unlike a part made of dots
  // alone. The UTF-8 literals are split before "ber" because b and e are hex digits and would
  // otherwise be read as part of the \xBC escape.
  const Case cases[] = {
      {"a.txt", "a.txt"},
      {"res_mods\\0.9.22\\gui\\x.xml", "res_mods/0.9.22/gui/x.xml"},
      {"res_mods/0.9.22/gui/x.xml", "res_mods/0.9.22/gui/x.xml"},
      {"mixed/slash\\forms", "mixed/slash/forms"},
      {"a\\\\b\\", "a/b"},
      {".\\a\\.\\b", "a/b"},
      {"..x\\y..", "..x/y.."},
      {"name with blanks\\file (1).txt", "name with blanks/file (1).txt"},
      {"\xC3\xBC"
       "ber\\\xD0\xBC\xD0\xBE\xD0\xB4.txt",
       "\xC3\xBC"
       "ber/\xD0\xBC\xD0\xBE\xD0\xB4.txt"},
  };
  for (const auto& c : cases) {
    auto joined = JoinUnderRoot(root, c.rel);
    ASSERT_TRUE(joined.ok()) << c.rel << ": " << joined.error().message;
    // fs::path compares part by part, so a "." left in the middle or a trailing separator would
    // make this fail: "a/b/" has an empty last part that "a/b" lacks.
    EXPECT_EQ(joined.value(), root / c.expected) << c.rel;
  }
}

TEST(JoinUnderRoot, RefusesLinksThatLeadOutside) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  const fs::path outside = tmp / "outside";
  fs::create_directories(root / "sub");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root / "abs_out");
  // A relative target is resolved from the folder that holds the link, here the root, so this
  // leads to tmp/outside just as the absolute link does.
  fs::create_directory_symlink("../outside", root / "rel_out");
  // The target does not exist, so a check that looks only at existing files would miss it,
  // although creating a file through this link would put it outside the root.
  fs::create_symlink(outside / "not_yet_there.txt", root / "dangling_out");
  fs::create_symlink("hop", root / "chain");  // chain -> hop -> outside
  fs::create_directory_symlink(outside, root / "hop");
  // Points to itself and can't be resolved; the table below expects the same refusal as for a link
  // that leads outside.
  fs::create_symlink("loop", root / "loop");
  fs::create_directory_symlink(root / "sub", root / "inside");
  fs::create_directory_symlink("sub", root / "inside_rel");

  struct Case {
    const char* rel;
    bool ok;
  };
  const Case cases[] = {
      {"abs_out\\x.txt", false},   {"abs_out", false},   {"rel_out\\x.txt", false},       {"dangling_out", false},
      {"chain\\x.txt", false},     {"loop\\x", false},   {"sub\\..\\..\\outside", false}, {"inside\\x.txt", true},
      {"inside_rel\\x.txt", true}, {"sub\\x.txt", true},
  };
  for (const auto& c : cases) {
    auto joined = JoinUnderRoot(root, c.rel);
    EXPECT_EQ(joined.ok(), c.ok) << c.rel;
    // The row with ".." is left out here because it is refused for its spelling, with another
    // code, before links matter. The rows refused for a link must say so.
    if (!c.ok && !joined.ok() && std::string(c.rel).find("..") == std::string::npos) {
      EXPECT_EQ(joined.error().code, kPathEscapesViaLink) << c.rel;
    }
  }
}

// The root must be resolved before a link's target is compared with it. Here to_sub leads to
// tmp/real/sub, which is below tmp/real but does not begin with tmp/alias, so a comparison with
// the root as given would refuse it.
TEST(JoinUnderRoot, RootReachedThroughALinkStillWorks) {
  TempDir tmp;
  fs::create_directories(tmp / "real" / "sub");
  fs::create_directory_symlink(tmp / "real", tmp / "alias");
  fs::create_directory_symlink(tmp / "real" / "sub", tmp / "real" / "to_sub");
  auto joined = JoinUnderRoot(tmp / "alias", "to_sub\\f.txt");
  ASSERT_TRUE(joined.ok()) << joined.error().message;
  // The result keeps the root and the link name as they were given; resolving serves the check and
  // does not rewrite the path.
  EXPECT_EQ(joined.value(), tmp / "alias" / "to_sub" / "f.txt");
}

TEST(JoinUnderRootNoCase, TakesTheSpellingFoundOnDisk) {
  TempDir tmp;
  const fs::path root = tmp / "game";
  fs::create_directories(root / "Res_Mods" / "Configs");
  fs::create_directories(root /
                         "\xC3\x9C"
                         "ber");  // Über
  // This folder and the next differ only in letter case, so the test needs a file system that
  // tells such names apart.
  fs::create_directories(root / "exact");
  fs::create_directories(root / "EXACT");
  test::WriteFileBytes(root / "Res_Mods" / "Configs" / "XVM.xc", "x");

  struct Case {
    const char* rel;
    fs::path expected;
  };
  // Each part is matched in the folder found for the part before it.
  // "RES_MODS\configs\new\file.txt" finds Res_Mods, then Configs, then nothing called new, so the
  // rest stays as written. For the same reason "missing\Res_Mods" is not matched with the Res_Mods
  // at the root. "Exact" has two candidates, and EXACT sorts first because capital letters have
  // lower byte values. The row with the umlaut shows that case is folded beyond ASCII.
  const Case cases[] = {
      {"res_mods\\configs\\xvm.XC", "Res_Mods/Configs/XVM.xc"},
      {"RES_MODS\\configs\\new\\file.txt", "Res_Mods/Configs/new/file.txt"},  // missing tail kept as given
      {"missing\\Res_Mods", "missing/Res_Mods"},
      {"\xC3\xBC"
       "BER\\a.txt",
       "\xC3\x9C"
       "ber/a.txt"},
      {"exact", "exact"},  // an exact match wins over another spelling
      {"EXACT", "EXACT"},
      {"Exact", "EXACT"},  // several spellings: the first in name order
  };
  for (const auto& c : cases) {
    auto joined = JoinUnderRootNoCase(root, c.rel);
    ASSERT_TRUE(joined.ok()) << c.rel << ": " << joined.error().message;
    EXPECT_EQ(joined.value(), root / c.expected) << c.rel;
  }
}

TEST(JoinUnderRootNoCase, AppliesTheSameRefusals) {
  TempDir tmp;
  const fs::path root = tmp / "game";
  fs::create_directories(root);
  fs::create_directories(tmp / "outside");
  fs::create_directory_symlink(tmp / "outside", root / "Link");
  // The last two entries reach the folder "Link" only through a match in another letter case. The
  // link check must therefore look at the spelling found on disk: a name "link" taken as given
  // would look like something missing and pass.
  const char* hostile[] = {"..\\x", "C:\\x", "\\\\srv\\x", "/etc/passwd", "link\\x.txt", "LINK"};
  for (const char* rel : hostile) EXPECT_FALSE(JoinUnderRootNoCase(root, rel).ok()) << rel;
}

// A tree with every kind of name the joins must handle: links that leave the
// root (absolute, relative, dangling, chained, looping, as folder and as last
// name), links that stay inside, spellings in other letter case, a file
// where a folder is expected.
struct HostileTree {
  // Must stay declared before root, whose initializer uses it; members are initialized in the
  // order of their declaration.
  test::TempDir tmp;
  fs::path root = tmp / "root";
  HostileTree() {
    const fs::path outside = tmp / "outside";
    fs::create_directories(root / "Res_Mods" / "1.0" / "Gui");
    fs::create_directories(root / "sub" / "deep");
    fs::create_directories(root / "exact");
    fs::create_directories(root / "EXACT");
    fs::create_directories(outside / "Gui");
    test::WriteFileBytes(root / "Res_Mods" / "1.0" / "Gui" / "A.xml", "a");
    test::WriteFileBytes(root / "sub" / "file.txt", "f");
    test::WriteFileBytes(outside / "secret.txt", "s");
    fs::create_directory_symlink(outside, root / "abs_out");
    fs::create_directory_symlink("../outside", root / "rel_out");
    fs::create_symlink(outside / "not_yet_there.txt", root / "dangling_out");
    fs::create_symlink("hop", root / "chain");
    fs::create_directory_symlink(outside, root / "hop");
    fs::create_symlink("loop", root / "loop");
    fs::create_directory_symlink(root / "sub", root / "inside");
    fs::create_directory_symlink("sub", root / "inside_rel");
    // A link two folders down, so that it is met after parts matched in another letter case, as in
    // "res_mods\1.0\out\secret.txt".
    fs::create_directory_symlink(outside, root / "Res_Mods" / "1.0" / "Out");
    fs::create_symlink(outside / "secret.txt", root / "sub" / "leaf_out.txt");
    // From sub/deep this leads to sub/file.txt, which is inside the root; it is the last-name link
    // that has to be accepted.
    fs::create_symlink("../file.txt", root / "sub" / "deep" / "leaf_in.txt");
    // From sub the two steps up lead past the root to tmp, so the target is
    // tmp/outside/secret.txt. The capitals make the name differ from the spelling that one table
    // entry uses.
    fs::create_symlink("../../outside/secret.txt", root / "sub" / "Leaf_Rel_Out.txt");
  }
};

// Neighbouring entries share folders on purpose, so a joiner meets the same folder with good,
// refused and missing last names. "sub\file.txt\below" uses a file as a folder, and
// "missing\abs_out" must not be confused with the link abs_out at the root.
const char* const kJoinerPaths[] = {
    "", ".", "..\\x", "a\\..\\b", "C:\\x", "\\\\srv\\x", "/etc/passwd", "a\\b:c", "a\\.. \\b",
    "Res_Mods\\1.0\\Gui\\A.xml", "res_mods\\1.0\\gui\\a.XML", "RES_MODS\\1.0\\GUI\\new.xml",
    "res_mods\\1.0\\missing\\x.xml", "res_mods\\1.0\\out\\secret.txt", "Res_Mods\\1.0\\Out", "res_mods\\1.0\\OUT",
    "abs_out\\x.txt", "ABS_OUT\\x.txt", "abs_out", "rel_out\\secret.txt", "dangling_out", "Dangling_Out",
    "chain\\x.txt", "loop\\x", "loop", "inside\\file.txt", "INSIDE\\FILE.TXT", "inside_rel\\file.txt",
    "sub\\file.txt", "sub\\file.txt\\below", "sub\\leaf_out.txt", "SUB\\LEAF_OUT.TXT", "sub\\leaf_rel_out.txt",
    "sub\\Leaf_Rel_Out.txt", "sub\\deep\\leaf_in.txt", "sub\\deep\\..\\leaf_in.txt", "exact", "Exact", "EXACT",
    "exact\\new", "Exact\\new", "missing\\Res_Mods", "missing\\abs_out", "sub\\deep", "sub\\.\\deep\\\\x",
};

// One joiner for the whole table: what it keeps from one path must not change
// the answer for another.
TEST(PathJoiner, GivesTheAnswersOfThePlainJoins) {
  HostileTree tree;
  for (int round = 0; round < 2; ++round) {  // the second round answers from what the first kept
    // Both joiners are built inside the round, so a round begins with nothing kept.
    PathJoiner exact(tree.root, PathJoiner::Spelling::kExact);
    PathJoiner anyCase(tree.root, PathJoiner::Spelling::kAnyCase);
    // The second pass puts the same paths to the same two joiners, so it meets whatever the first
    // pass left in them.
    for (int pass = 0; pass < 2; ++pass) {
      for (const char* rel : kJoinerPaths) {
        // The plain joins are asked anew for each path and give the expected answer; index 0 is
        // the exact spelling and index 1 any letter case, in all three arrays.
        const Result<fs::path> plain[] = {JoinUnderRoot(tree.root, rel), JoinUnderRootNoCase(tree.root, rel)};
        const Result<fs::path> joined[] = {exact.Join(rel), anyCase.Join(rel)};
        const bool holdsFile[] = {exact.HoldsFile(rel), anyCase.HoldsFile(rel)};
        for (int k = 0; k < 2; ++k) {
          SCOPED_TRACE(std::string(k == 0 ? "exact " : "any case ") + testing::PrintToString(std::string(rel)));
          // A refused path holds no file, whatever lies at the place it points to: "abs_out" and
          // the like must give false here and not an error.
          EXPECT_EQ(holdsFile[k], plain[k].ok() && IsFile(plain[k].value()));
          ASSERT_EQ(joined[k].ok(), plain[k].ok());
          if (plain[k].ok()) {
            EXPECT_EQ(joined[k].value(), plain[k].value());
          } else {
            EXPECT_EQ(joined[k].error().code, plain[k].error().code);
            EXPECT_EQ(joined[k].error().message, plain[k].error().message);
          }
        }
      }
    }
  }
}

// A joiner that answers from folder listings (a read-only scan) gives the
// answers, refusals and entry kinds of one that looks at each name, in both
// spellings: the table's folders are looked into often enough to be listed.
TEST(PathJoiner, AnswersFromListingsAsFromEachName) {
  HostileTree tree;
  for (auto spelling : {PathJoiner::Spelling::kExact, PathJoiner::Spelling::kAnyCase}) {
    PathJoiner eachName(tree.root, spelling, PathJoiner::Lookup::kEachName);
    PathJoiner listings(tree.root, spelling, PathJoiner::Lookup::kListings);
    for (int pass = 0; pass < 3; ++pass) {
      for (const char* rel : kJoinerPaths) {
        SCOPED_TRACE(std::string(spelling == PathJoiner::Spelling::kExact ? "exact " : "any case ") +
                     testing::PrintToString(std::string(rel)) + " pass " + std::to_string(pass));
        // Join reports the kind of entry it met through this second argument. It is compared only
        // for accepted paths, as a refused one has no entry to describe.
        PathJoiner::Seen seenEach = PathJoiner::Seen::kOther, seenListed = PathJoiner::Seen::kOther;
        const Result<fs::path> expected = eachName.Join(rel, seenEach);
        const Result<fs::path> joined = listings.Join(rel, seenListed);
        ASSERT_EQ(joined.ok(), expected.ok());
        if (expected.ok()) {
          EXPECT_EQ(joined.value(), expected.value());
          EXPECT_EQ(seenListed, seenEach);
        } else {
          EXPECT_EQ(joined.error().code, expected.error().code);
          EXPECT_EQ(joined.error().message, expected.error().message);
        }
      }
    }
  }
}

// Many names in one folder, most of them missing: the listing answers for the
// missing ones, the present ones keep their kinds, a planted link among them
// is refused.
TEST(PathJoiner, ListingsKeepTheKindsOfManyNamesInOneFolder) {
  HostileTree tree;
  const fs::path many = tree.root / "many";
  fs::create_directories(many / "folder7");
  // Makes 0.zip, 4.zip and so on up to 36.zip, ten files. The links 13 and 17 below are no
  // multiples of 4, so they don't collide with them. Of the 40 names asked for, 28 are missing.
  for (int i = 0; i < 40; i += 4) test::WriteFileBytes(many / (std::to_string(i) + ".zip"), "z");
  fs::create_symlink(tree.tmp / "outside" / "secret.txt", many / "13.zip");
  fs::create_symlink("0.zip", many / "17.zip");
  PathJoiner joiner(tree.root, PathJoiner::Spelling::kExact, PathJoiner::Lookup::kListings);
  for (int i = 0; i < 40; ++i) {
    const std::string rel = "many\\" + std::to_string(i) + ".zip";
    SCOPED_TRACE(rel);
    PathJoiner::Seen seen = PathJoiner::Seen::kOther;
    auto joined = joiner.Join(rel, seen);
    if (i == 13) {
      ASSERT_FALSE(joined.ok());
      EXPECT_EQ(joined.error().code, kPathEscapesViaLink);
      continue;
    }
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined.value(), many / (std::to_string(i) + ".zip"));
    // The kind is that of the name itself and not of a link's target: 17.zip leads to the regular
    // file 0.zip, yet it is reported as kOther.
    const PathJoiner::Seen expected = i % 4 == 0 ? PathJoiner::Seen::kRegularFile
                                      : i == 17  ? PathJoiner::Seen::kOther
                                                 : PathJoiner::Seen::kNothing;
    EXPECT_EQ(seen, expected);
  }
  // Starts from kNothing, so the kOther expected for the folder can only come from the join.
  PathJoiner::Seen seen = PathJoiner::Seen::kNothing;
  ASSERT_TRUE(joiner.Join("many\\folder7", seen).ok());
  EXPECT_EQ(seen, PathJoiner::Seen::kOther);
}

TEST(PathJoiner, ChecksTheLastNameAfterItsFolderWasKept) {
  HostileTree tree;
  PathJoiner joiner(tree.root, PathJoiner::Spelling::kExact);
  ASSERT_TRUE(joiner.Join("sub\\file.txt").ok());
  // The folder is kept; a link put there afterwards as a last name is still refused.
  fs::create_symlink(tree.tmp / "outside" / "secret.txt", tree.root / "sub" / "planted.txt");
  auto planted = joiner.Join("sub\\planted.txt");
  ASSERT_FALSE(planted.ok());
  EXPECT_EQ(planted.error().code, kPathEscapesViaLink);
  // The refusal must not spoil what is kept for the folder: its other names are still accepted.
  EXPECT_TRUE(joiner.Join("sub\\file.txt").ok());
}

TEST(PathJoiner, RefusesEverythingBelowARootThatCannotBeResolved) {
  test::TempDir tmp;
  fs::create_symlink("loop", tmp / "loop");
  for (auto spelling : {PathJoiner::Spelling::kExact, PathJoiner::Spelling::kAnyCase}) {
    PathJoiner joiner(tmp / "loop", spelling);
    // One path has its name directly in the root and the other has a folder between, since a
    // joiner may treat folders and last names differently.
    for (const char* rel : {"a.txt", "a\\b.txt"}) {
      auto joined = joiner.Join(rel);
      ASSERT_FALSE(joined.ok()) << rel;
      EXPECT_EQ(joined.error().code, kPathEscapesViaLink);
      EXPECT_EQ(joined.error().message, JoinUnderRoot(tmp / "loop", rel).error().message);
    }
  }
}

TEST(IsValidModId, AcceptsOnlyDigits) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The id is judged as text and not as a number, so leading zeros and 1234567890123, too large
  // for 32 bits, are valid. The last row has an explicit length of 2 to keep the NUL; cut at the
  // NUL it would be the valid "1".
  const Case cases[] = {
      {"0", true},
      {"42", true},
      {"007", true},
      {"1234567890123", true},
      {"", false},
      {"-1", false},
      {"+1", false},
      {"1.0", false},
      {" 1", false},
      {"1 ", false},
      {"12a", false},
      {"..\\1", false},
      {std::string("1\0", 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidModId(c.id), c.valid) << testing::PrintToString(c.id);
}

}  // namespace
}  // namespace pallax
