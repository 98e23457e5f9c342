// The checks of UnpackServerArchive without a server: the limits at their
// edges, the name rules, the layout with its canonical spelling, and the
// removal of what a killed unpack left. Hostile archives through the real
// callers are in tests/install/hostile_archive_test.cpp.
#include "catalogue/archive_unpack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/deferred_removal.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "platform/archive.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

using platform::ArchiveEntryInfo;
using test::TempDir;
using test::Tree;
using test::WriteFileBytes;

// The compressed size equals the size, so the ratio cases below can be decided only by the archive
// size handed to CheckArchive, not by this field. The default of one byte keeps the size limits
// out of the tests that are about names.
ArchiveEntryInfo File(std::string name, std::uint64_t size = 1) {
  ArchiveEntryInfo e;
  e.name = e.rawName = std::move(name);
  e.size = e.compressedSize = size;
  return e;
}

// The sizes keep the defaults of ArchiveEntryInfo. Callers end the name with a separator, the way
// an archive spells a folder; the layout test below expects that separator to be gone from the
// result.
ArchiveEntryInfo Folder(std::string name) {
  ArchiveEntryInfo e;
  e.name = e.rawName = std::move(name);
  e.isFolder = true;
  return e;
}

// A package path of exactly n bytes made of short names.
std::string PathOfLength(std::size_t n) {
  // This start is 16 bytes long, so n must be at least 18 to leave room for a separator and one
  // letter. With n of 16 or less the unsigned subtraction for the last name would wrap around.
  std::string p = "Files\\7\\res_mods";
  while (p.size() + 4 + 2 <= n) p += "\\dir";
  // The loop leaves two to five bytes. For n = 1024 it stops at 1020, and a separator with three
  // letters fills the rest; for 1025 there are four letters. The names stay short, so the length
  // of the whole path is what gets tested, not that of one name.
  p += "\\" + std::string(n - p.size() - 1, 'f');
  return p;
}

// Cases come in pairs, one on a limit and one just past it, so that a comparison off by one gives
// a wrong verdict. The archive size is part of a case because the ratio limit is measured against
// it.
TEST(CheckArchive, LimitsHoldAtTheirEdges) {
  struct Case {
    const char* what;
    std::vector<ArchiveEntryInfo> entries;
    std::uint64_t archiveBytes;
    bool refused;
  };
  // The index makes the names distinct, and the entries are folders without content, so the two
  // lists differ in nothing but their count.
  auto folders = [](std::size_t n) {
    std::vector<ArchiveEntryInfo> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(Folder("Files\\7\\res_mods\\" + std::to_string(i) + "\\"));
    return v;
  };
  // Two entries of 2 GiB add up to exactly 4 GiB. The same value serves as archive size, which
  // keeps the ratio at 2, far from the limit of 1000, so the total alone decides those cases.
  const std::uint64_t big = 2ULL << 30;
  // In the wrap-around case 2^64 - 1 plus 2 would come out as 1 in 64 bits, so a plain sum would
  // let it pass. The small text unpacks to over 10,000 times its archive of 100 bytes and is still
  // accepted: the ratio does not count for small totals. The 8 MiB limit holds for the record and
  // the option file, while a game file of the same size passes.
  const Case cases[] = {
      {"200,000 entries", folders(kMaxArchiveEntries), 1 << 20, false},
      {"200,001 entries", folders(kMaxArchiveEntries + 1), 1 << 20, true},
      {"4 GiB in all", {File("Files\\7\\res_mods\\a", big), File("Files\\7\\res_mods\\b", big)}, big, false},
      {"a byte more than 4 GiB", {File("Files\\7\\res_mods\\a", big), File("Files\\7\\res_mods\\b", big + 1)}, big,
       true},
      {"sizes that would wrap around", {File("Files\\7\\res_mods\\a", ~0ULL), File("Files\\7\\res_mods\\b", 2)}, big,
       true},
      {"1000 times its size", {File("Files\\7\\res_mods\\a", 1000ULL << 20)}, 1 << 20, false},
      {"more than 1000 times its size", {File("Files\\7\\res_mods\\a", (1000ULL << 20) + 1000)}, 1 << 20, true},
      {"a small text that packs well", {File("Files\\7\\res_mods\\a.xml", 1 << 20)}, 100, false},
      {"a record of 8 MiB", {File("INF_FILES\\7.inf", kMaxTextFileBytes)}, kMaxTextFileBytes, false},
      {"a record past 8 MiB", {File("INF_FILES\\7.inf", kMaxTextFileBytes + 1)}, kMaxTextFileBytes, true},
      {"an option file past 8 MiB", {File("Files\\7.opt2", kMaxTextFileBytes + 1)}, kMaxTextFileBytes, true},
      {"a game file past 8 MiB", {File("Files\\7\\res_mods\\big.pkg", kMaxTextFileBytes + 1)}, kMaxTextFileBytes,
       false},
      {"an entry path of 1024 bytes", {File(PathOfLength(1024))}, 10, false},
      {"an entry path of 1025 bytes", {File(PathOfLength(1025))}, 10, true},
  };
  for (const auto& c : cases) {
    auto checked = CheckArchive(c.entries, c.archiveBytes, ArchiveLayout::Mod("7"));
    // The message is read only on failure, because a successful result has no error to ask for.
    EXPECT_EQ(!checked.ok(), c.refused) << c.what << (checked.ok() ? "" : ": " + checked.error().message);
    // A refusal must also carry the code for a refused archive, so that an unrelated failure
    // cannot pass for the expected verdict.
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().code, kArchiveRefused) << c.what;
    }
  }
}

// Device names are refused in either case of letters and with an extension behind them, even after
// a blank as in "NUL .txt". Names that merely resemble one, such as COM10, LPT0.txt and
// CONSOLE.txt, are allowed. A blank may lead a name but not end it, and 255 letters are the
// longest name accepted.
TEST(CheckPortableName, NamesAWindowsGameFolderCanHold) {
  const struct {
    // A std::string and not a char pointer, because one case has a zero byte in its middle: built
    // with an explicit length of 3 it stays whole, while a plain literal would be cut to "a".
    std::string name;
    bool allowed;
  } cases[] = {
      {"gui.swf", true},
      {"CONSOLE.txt", true},
      {"icon.png", true},
      {"COM10", true},
      {"LPT0.txt", true},
      {" leading blank", true},
      {"ünïcödé.xml", true},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {"CON", false},
      {"con.cfg", false},
      {"Aux.Txt", false},
      {"NUL .txt", false},
      {"com1", false},
      {"LPT9.log", false},
      {"prn.tar.gz", false},
      {"name.", false},
      {"name ", false},
      {"...", false},
      {"a<b", false},
      {"a>b", false},
      {"a:b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {std::string("a\0b", 3), false},
      {"tab\there", false},
      {"del\x7f", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const Status st = CheckPortableName(c.name);
    EXPECT_EQ(st.ok(), c.allowed) << "\"" << c.name << "\"" << (st.ok() ? "" : ": " + st.error().message);
  }
}

// The fixed folder names and the extension of the mod's own files come back in one spelling, with
// backslashes, without a leading ".\" and without a folder's closing separator. Names below the
// package folder keep the archive's spelling, as MODS does.
TEST(CheckArchive, TheLayoutOfEachKindWithItsCanonicalSpelling) {
  struct Case {
    ArchiveLayout layout;
    ArchiveEntryInfo entry;
    const char* rel;  // nullptr: refused
  };
  // The id must match as a whole folder name: the case with "Files\70" would slip through a check
  // that only compares the beginning with "Files\7".
  const ArchiveLayout mod = ArchiveLayout::Mod("7");
  const ArchiveLayout pictures = ArchiveLayout::PictureBundle();
  const Case cases[] = {
      {mod, File("Files\\7\\res_mods\\gui\\a.swf"), "Files\\7\\res_mods\\gui\\a.swf"},
      {mod, File("files/7/MODS/b.wotmod"), "Files\\7\\MODS\\b.wotmod"},
      {mod, File("Files\\7.OPT"), "Files\\7.opt"},
      {mod, File("FILES\\7.opt2"), "Files\\7.opt2"},
      {mod, File("Files\\opt2\\red.xml"), "Files\\OPT2\\red.xml"},
      {mod, File("inf_info\\7.INF"), "INF_INFO\\7.inf"},
      {mod, File("INF_FILES/7.inf"), "INF_FILES\\7.inf"},
      {mod, Folder("Files\\"), "Files"},
      {mod, Folder("Files\\7\\"), "Files\\7"},
      {mod, Folder("Files\\7\\res_mods\\"), "Files\\7\\res_mods"},
      {mod, Folder("Files\\OPT2\\"), "Files\\OPT2"},
      {mod, File(".\\Files\\7\\res_mods\\x"), "Files\\7\\res_mods\\x"},
      {mod, File("Files\\7\\res_mods"), nullptr},       // a file named like the package's top folder
      {mod, File("Files\\7\\readme.txt"), nullptr},     // not below mods or res_mods
      {mod, File("Files\\70\\res_mods\\x"), nullptr},   // another mod
      {mod, File("Files\\8.opt"), nullptr},
      {mod, File("Files\\OPT2\\sub\\x"), nullptr},
      {mod, File("INF_ACTIVE\\7.inf"), nullptr},        // markers are written by the program only
      {mod, File("IMG\\7-0.jpg"), nullptr},
      {mod, File("Modlist_Local.txt"), nullptr},
      {mod, File("Files\\7\\res_mods\\..\\..\\8\\x"), nullptr},
      {mod, File("/Files/7/res_mods/x"), nullptr},
      {pictures, File("IMG\\7-0.jpg"), "IMG\\7-0.jpg"},
      {pictures, File("img/XVM/opt.png"), "IMG\\XVM\\opt.png"},
      {pictures, Folder("IMG\\XVM\\"), "IMG\\XVM"},
      {pictures, File("IMG"), nullptr},
      {pictures, File("Files\\7\\res_mods\\x"), nullptr},
  };
  for (const auto& c : cases) {
    // One entry of at most a byte against an archive of 1000 bytes stays clear of the size and
    // ratio limits, so the verdict is about the name and the layout.
    auto checked = CheckArchive({c.entry}, 1000, c.layout);
    if (c.rel == nullptr) {
      EXPECT_FALSE(checked.ok()) << c.entry.name;
      continue;
    }
    // An assertion that ends the test, since the lines below read the value of the result; the
    // size check after it does the same before front() is called.
    ASSERT_TRUE(checked.ok()) << c.entry.name << ": " << checked.error().message;
    ASSERT_EQ(checked->size(), 1u) << c.entry.name;
    EXPECT_EQ(checked->front().rel, c.rel) << c.entry.name;
  }
}

// A killed unpack leaves its staging folder, which names its archive; the
// start-up removes both, and the temporary files of cut-off writes in the
// flat mirror folders, and nothing else.
TEST(RemoveUnpackLeftovers, RemovesStagingFoldersTheirArchivesAndTemporaryFiles) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  // The marker holds the archive's path relative to the data folder, which is how the clean-up
  // finds ZIP/7.zip below.
  WriteFileBytes(data / ".pallax-unpack-0123456789abcdef" / ".archive", "ZIP/7.zip");
  WriteFileBytes(data / ".pallax-unpack-0123456789abcdef" / "Files" / "7" / "res_mods" / "a.txt", "half");
  WriteFileBytes(data / "ZIP" / "7.zip", "the archive being unpacked");
  // A marker that names something else is not followed.
  WriteFileBytes(data / ".pallax-unpack-fedcba9876543210" / ".archive", "../outside.txt");
  // It lies one level above the data folder, exactly where the marker "../outside.txt" would lead
  // if it were followed from there.
  WriteFileBytes(tmp / "outside.txt", "outside");
  WriteFileBytes(data / "ZIP" / ".8.zip.part-00112233aabbccdd", "cut-off download");
  WriteFileBytes(data / ".Settings.txt.part-00112233aabbccdd", "cut-off save");
  // Kept: other archives, files that only look alike, the game's folders.
  WriteFileBytes(data / "ZIP" / "8.zip", "kept");
  // The name contains ".part-" but neither starts with a dot nor ends in hexadecimal digits, so a
  // search for that text alone would delete a user's picture.
  WriteFileBytes(data / "IMG" / "my.part-picture.jpg", "kept");
  WriteFileBytes(data / "Files" / "8" / "res_mods" / "x.txt", "kept");
  WriteFileBytes(data / "Settings.txt", "kept");

  const auto removed = RemoveUnpackLeftovers(data);
  // Five removals: the two staging folders, ZIP/7.zip named by the first one's marker, and the two
  // cut-off files. The staging folder with the bad marker goes as well; just its target is spared.
  EXPECT_EQ(removed.size(), 5u);
  const std::map<std::string, std::string> expected = {
      {"Files/", ""},          {"Files/8/", ""},   {"Files/8/res_mods/", ""}, {"Files/8/res_mods/x.txt", "kept"},
      {"IMG/", ""},            {"IMG/my.part-picture.jpg", "kept"},             {"Settings.txt", "kept"},
      {"ZIP/", ""},            {"ZIP/8.zip", "kept"},
  };
  EXPECT_EQ(Tree(data), expected);
  EXPECT_EQ(test::ReadFileBytes(tmp / "outside.txt"), "outside");
  // A second run finds nothing left to do, so the clean-up can be repeated at every start.
  EXPECT_TRUE(RemoveUnpackLeftovers(data).empty());
}

// A temporary name needs a leading dot, a name before ".part-" and 16 hexadecimal digits at the
// end. The refused ones each break one of these: a final "g", four digits instead of 16, or
// nothing before ".part-".
TEST(IsTemporaryFileName, KnowsTheProgramsOwnNamesOnly) {
  EXPECT_TRUE(IsTemporaryFileName(".a.zip.part-0123456789abcdef"));
  EXPECT_TRUE(IsTemporaryFileName(".pallax-unpack-0123456789abcdef"));
  EXPECT_FALSE(IsTemporaryFileName("a.zip.part-0123456789abcdef"));  // not hidden: not ours
  EXPECT_FALSE(IsTemporaryFileName(".a.zip.part-0123456789abcdeg"));
  EXPECT_FALSE(IsTemporaryFileName(".a.zip.part-0123"));
  EXPECT_FALSE(IsTemporaryFileName(".part-0123456789abcdef"));
  EXPECT_FALSE(IsTemporaryFileName("part.txt"));
}

// A sound archive over an older version: replaced files, a new one, nothing
// left of the staging; the archive stays.
TEST(UnpackServerArchive, PromotesTheWholeArchiveAndLeavesNoStaging) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  WriteFileBytes(data / "Files" / "7" / "res_mods" / "a.txt", "old a");
  // This file is not in the archive. An unpack merges into the folders that exist and does not
  // empty them first, so it has to survive.
  WriteFileBytes(data / "Files" / "7" / "res_mods" / "only_old.txt", "stays");
  WriteFileBytes(tmp / "src" / "a", "new a");
  WriteFileBytes(tmp / "src" / "b", "new b");
  WriteFileBytes(tmp / "src" / "rec", "res_mods\\a.txt\r\n");
  const fs::path zip = data / "ZIP" / "7.zip";
  fs::create_directories(zip.parent_path());
  // Two entries spell their top folder in small letters, "files" and "inf_files". The expected
  // tree has "Files" and "INF_FILES", so the canonical spelling must reach the disk and not just
  // the result of the check.
  ASSERT_TRUE(platform::CreateArchive(zip, {{"Files\\7\\res_mods\\a.txt", tmp / "src" / "a"},
                                            {"files\\7\\res_mods\\new\\b.txt", tmp / "src" / "b"},
                                            {"inf_files\\7.inf", tmp / "src" / "rec"}})
                  .ok());
  // Taken before the unpack, so the comparison at the end shows that the archive itself was not
  // changed.
  const std::string zipBytes = test::ReadFileBytes(zip);

  const Status st = UnpackServerArchive(data, zip, ArchiveLayout::Mod("7"));
  ASSERT_TRUE(st.ok()) << st.error().message;
  const std::map<std::string, std::string> expected = {
      {"Files/", ""},
      {"Files/7/", ""},
      {"Files/7/res_mods/", ""},
      {"Files/7/res_mods/a.txt", "new a"},
      {"Files/7/res_mods/new/", ""},
      {"Files/7/res_mods/new/b.txt", "new b"},
      {"Files/7/res_mods/only_old.txt", "stays"},
      {"INF_FILES/", ""},
      {"INF_FILES/7.inf", "res_mods\\a.txt\r\n"},
      {"ZIP/", ""},
      {"ZIP/7.zip", zipBytes},
  };
  // The whole data folder is compared, so a staging folder or temporary file left behind fails the
  // test as surely as a missing file.
  EXPECT_EQ(Tree(data), expected);
}

// Whatever the mirror held before, the unpack ends in the same tree: a folder
// that did not exist is taken over whole where the archive's names fit it,
// and name by name where they do not (another spelling of a folder, a folder
// that exists already), and no staging folder is left.
TEST(UnpackServerArchive, EndsInTheSameTreeFromEveryStartingMirror) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // mirror files before the unpack
    bool otherSpelling;                                       // one entry spells the package folder "files"
  };
  // The starting trees differ in which target folders exist already, since that decides between
  // taking over a folder whole and going name by name. The end tree must not show which way was
  // taken.
  const Case cases[] = {
      {"no mirror folders at all", {}, false},
      {"the package folder missing", {{"Files/8/keep.txt", "other mod"}}, false},
      {"the package folder missing, another spelling in the archive", {{"Files/8/keep.txt", "other mod"}}, true},
      {"part of the package there", {{"Files/7/res_mods/a.txt", "old a"}, {"Files/7/res_mods/old.txt", "stays"}}, false},
      {"part there, another spelling", {{"Files/7/res_mods/a.txt", "old a"}}, true},
      {"records there", {{"INF_FILES/7.inf", "old record"}, {"INF_INFO/6.inf", "other"}}, false},
  };
  // The update hands the emptied staging folder to a DeferredRemoval: the
  // end tree is the same.
  for (const bool deferred : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (deferred ? ", staging deleted later" : ""));
      TempDir tmp;
      const fs::path data = tmp / "data";
      fs::create_directories(data / "ZIP");
      for (const auto& [rel, bytes] : c.before) WriteFileBytes(data / rel, bytes);
      WriteFileBytes(tmp / "src" / "a", "new a");
      WriteFileBytes(tmp / "src" / "b", "new b");
      WriteFileBytes(tmp / "src" / "w", "wotmod");
      WriteFileBytes(tmp / "src" / "rec", "res_mods\\a.txt\r\n");
      fs::create_directories(tmp / "src" / "empty");
      const fs::path zip = data / "ZIP" / "7.zip";
      // The archive has an entry for an empty folder and a file two new folders down, so the test
      // covers folders that no file brings along and folders that no entry names.
      ASSERT_TRUE(platform::CreateArchive(
                      zip, {{"Files/7/res_mods/a.txt", tmp / "src" / "a"},
                            {std::string(c.otherSpelling ? "files" : "Files") + "/7/res_mods/deep/er/b.txt", tmp / "src" / "b"},
                            {"Files/7/res_mods/empty/", tmp / "src" / "empty"},
                            {"Files/7/mods/7.wotmod", tmp / "src" / "w"},
                            {"INF_FILES/7.inf", tmp / "src" / "rec"}})
                      .ok());
      const std::string zipBytes = test::ReadFileBytes(zip);

      // Built in both rounds but handed over only in the deferred one; the other passes nullptr.
      // It is declared after tmp and therefore destroyed before it.
      DeferredRemoval later(data);
      const Status st = UnpackServerArchive(data, zip, ArchiveLayout::Mod("7"), deferred ? &later : nullptr);
      ASSERT_TRUE(st.ok()) << st.error().message;
      // Must come before the tree is read: in the deferred round the staging folder may still be
      // waiting for its deletion and would show up as an extra entry.
      later.Finish();
      std::map<std::string, std::string> expected = {
          {"Files/", ""},
          {"Files/7/", ""},
          {"Files/7/mods/", ""},
          {"Files/7/mods/7.wotmod", "wotmod"},
          {"Files/7/res_mods/", ""},
          {"Files/7/res_mods/a.txt", "new a"},
          {"Files/7/res_mods/deep/", ""},
          {"Files/7/res_mods/deep/er/", ""},
          {"Files/7/res_mods/deep/er/b.txt", "new b"},
          {"Files/7/res_mods/empty/", ""},
          {"INF_FILES/", ""},
          {"INF_FILES/7.inf", "res_mods\\a.txt\r\n"},
          {"ZIP/", ""},
          {"ZIP/7.zip", zipBytes},
      };
      // The earlier files that the archive does not replace are added to the expected tree
      // together with their folders. "Files/8/keep.txt" adds "Files/8/" and "Files/"; the walk
      // ends because the parent of "Files" is an empty path. Setting a folder that is already
      // listed changes nothing, as folders map to empty text.
      for (const auto& [rel, bytes] : c.before) {
        if (rel == "Files/7/res_mods/a.txt" || rel == "INF_FILES/7.inf") continue;  // replaced
        expected[rel] = bytes;
        for (fs::path folder = fs::path(rel).parent_path(); !folder.empty(); folder = folder.parent_path()) {
          expected[folder.generic_string() + "/"] = "";
        }
      }
      EXPECT_EQ(Tree(data), expected);
    }
  }
}

}  // namespace
}  // namespace pallax
