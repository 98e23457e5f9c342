/*
 * Exercises extracting, listing and creating ZIP archives on real files in temporary folders.
 * MakeZip writes the input archives through libzip instead of CreateArchive, because the tests
 * need names and entry types that a well-behaved writer would not produce. ExtractArchive then
 * unpacks them, and Tree turns the resulting folder into a map from relative path to content, so
 * one comparison catches missing, changed and leftover files alike. The failure tests share one
 * rule: a refused or broken operation leaves the disk as it was before the call.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace pallax::platform {
namespace {

using test::TempDir;
using test::Tree;

// One archive member for MakeZip. With Symlink, the content is the link's target path; with
// Folder, the content is ignored.
struct Entry {
  std::string name;
  std::string content;
  enum Kind { File, Folder, Symlink } kind = File;
  // Tests that search for or damage the payload bytes choose ZIP_CM_STORE, which keeps the content
  // readable in the archive file.
  zip_int32_t method = ZIP_CM_DEFLATE;
};

// Builds an archive with libzip directly, so entry names can be anything.
void MakeZip(const fs::path& path, const std::vector<Entry>& entries) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr) << code;
  for (const auto& e : entries) {
    zip_int64_t index;
    if (e.kind == Entry::Folder) {
      // ZIP_FL_ENC_RAW stores the name bytes untouched, so backslashes, drive letters and control
      // characters reach the extractor as written.
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // The source only points at the string's memory (the final 0 means libzip must not free it),
      // and the data is read in zip_close. The entries must therefore stay alive and unchanged
      // until then.
      zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      ASSERT_NE(src, nullptr);
      index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
      // Checked before the cast below, since a failure index of -1 would turn into a huge unsigned
      // number.
      ASSERT_GE(index, 0) << zip_strerror(za);
      ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), e.method, 0), 0);
    }
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
    if (e.kind == Entry::Symlink) {
      // Unix mode bits sit in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
      // 0xA1FF, stored as 0xA1FF0000. The cast comes before the shift so that it happens in
      // unsigned arithmetic.
      ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                0);
    }
  }
  // The archive reaches the disk only here; a successful close also frees the handle.
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Into any folder (files there are replaced or stay) and into a new one
// (files written in place, every folder made once): the same tree.
TEST(ExtractArchive, ExtractsBackslashAndSlashNamesIntoFolders) {
  TempDir tmp;
  const fs::path zip = tmp / "1.zip";
  MakeZip(zip, {
                   {"Files\\1\\res_mods\\0.9\\gui\\a.xml", "<a/>"},
                   {"Files/1/res_mods/0.9/gui/b.xml", "<b/>"},
                   {"Files/1/mods/", "", Entry::Folder},
                   {"Files/1/mods/b.wotmod", std::string("\0\x01\x02", 3)},
                   {"Files\\1\\empty\\", ""},  // a folder entry as Windows tools write it
                   {"top.txt", "top", Entry::File, ZIP_CM_STORE},
                   {"big.bin", std::string(300000, 'z')},
               });
  for (const ExtractInto into : {ExtractInto::kAnyFolder, ExtractInto::kNewFolder}) {
    const bool any = into == ExtractInto::kAnyFolder;
    SCOPED_TRACE(any ? "any folder" : "a new folder");
    const fs::path out = tmp / (any ? "out" : "staging");
    // Both modes start from an existing folder; what sets kNewFolder apart here is that the folder
    // is empty.
    fs::create_directory(out);
    if (any) {
      test::WriteFileBytes(out / "top.txt", "old top that gets replaced");
      test::WriteFileBytes(out / "untouched.txt", "u");
    }

    const Status status = ExtractArchive(zip, out, into);
    ASSERT_TRUE(status.ok()) << status.error().message;
    // Tree lists folders with a trailing slash and empty content. Files/ and Files/1/res_mods/
    // have no entry of their own in the archive, so they must be created as parents of the files.
    std::map<std::string, std::string> expected = {
        {"Files/", ""},
        {"Files/1/", ""},
        {"Files/1/empty/", ""},
        {"Files/1/mods/", ""},
        {"Files/1/mods/b.wotmod", std::string("\0\x01\x02", 3)},
        {"Files/1/res_mods/", ""},
        {"Files/1/res_mods/0.9/", ""},
        {"Files/1/res_mods/0.9/gui/", ""},
        {"Files/1/res_mods/0.9/gui/a.xml", "<a/>"},
        {"Files/1/res_mods/0.9/gui/b.xml", "<b/>"},
        {"big.bin", std::string(300000, 'z')},
        {"top.txt", "top"},
    };
    if (any) expected["untouched.txt"] = "u";
    EXPECT_EQ(Tree(out), expected);  // also: no temporary files left behind
  }
}

TEST(ExtractArchive, CreatesAMissingTargetFolder) {
  TempDir tmp;
  MakeZip(tmp / "a.zip", {{"x.txt", "x"}});
  // Two levels are missing, so creating just the last folder would not be enough.
  ASSERT_TRUE(ExtractArchive(tmp / "a.zip", tmp / "new" / "deeper").ok());
  EXPECT_EQ(test::ReadFileBytes(tmp / "new" / "deeper" / "x.txt"), "x");
}

// Each archive holds a harmless entry and a hostile one. The extraction must
// fail and write nothing at all, inside the target or outside it.
TEST(ExtractArchive, RefusesHostileEntriesAndWritesNothing) {
  struct Case {
    const char* what;
    Entry hostile;
  };
  // Names are given as raw entry names. The \x01 escape ends before the n because n is not a hex
  // digit, so that name holds a single control byte.
  const Case cases[] = {
      {"parent steps with backslashes", {"..\\..\\evil.txt", "evil"}},
      {"parent steps with slashes", {"../evil.txt", "evil"}},
      {"parent step inside", {"ok\\..\\..\\evil.txt", "evil"}},
      {"absolute path", {"/tmp/pallax-evil-absolute.txt", "evil"}},
      {"absolute with backslash", {"\\evil.txt", "evil"}},
      {"drive letter", {"C:\\evil.txt", "evil"}},
      {"drive relative", {"c:evil.txt", "evil"}},
      {"network path", {"\\\\server\\share\\evil.txt", "evil"}},
      {"symbolic link entry", {"link", "/etc", Entry::Symlink}},
      {"symbolic link entry in a folder", {"sub\\link", "../../..", Entry::Symlink}},
      {"control character", {"bad\x01name.txt", "evil"}},
      {"hostile folder entry", {"..\\evil_dir\\", ""}},
      {"hostile folder entry with slash", {"../evil_dir/", "", Entry::Folder}},
  };
  for (const ExtractInto into : {ExtractInto::kAnyFolder, ExtractInto::kNewFolder}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (into == ExtractInto::kNewFolder ? ", into a new folder" : ""));
      TempDir tmp;
      const fs::path zip = tmp / "hostile.zip";
      // The hostile entry sits between two harmless ones, so an extractor that wrote entries as it
      // met them would leave first.txt behind and fail the tree checks.
      MakeZip(zip, {{"first.txt", "harmless"}, c.hostile, {"last.txt", "harmless"}});
      // Three levels deep so that escapes still land inside the temp folder, where Tree can see
      // them: from a/b/out, ..\..\evil.txt would end up as a/evil.txt.
      const fs::path out = tmp / "a" / "b" / "out";
      fs::create_directories(out);

      const Status status = ExtractArchive(zip, out, into);
      EXPECT_FALSE(status.ok());
      // The error is read only when there is one; a wrongly successful status is already reported
      // by the line above.
      EXPECT_FALSE(status.ok() ? false : status.error().message.empty());
      EXPECT_TRUE(Tree(out).empty());
      // Only the archive and the empty target folders exist in the whole temp folder.
      const std::map<std::string, std::string> expected_tmp = {
          {"a/", ""}, {"a/b/", ""}, {"a/b/out/", ""}, {"hostile.zip", test::ReadFileBytes(zip)}};
      EXPECT_EQ(Tree(tmp.path()), expected_tmp);
    }
  }
  // This path lies outside every temp folder, so the tree comparisons cannot notice it and it
  // needs a check of its own.
  EXPECT_FALSE(fs::exists("/tmp/pallax-evil-absolute.txt"));
}

TEST(ExtractArchive, RefusesAnEntryThatGoesThroughALinkOutside) {
  TempDir tmp;
  const fs::path out = tmp / "out";
  fs::create_directories(out);
  fs::create_directories(tmp / "outside");
  fs::create_directory_symlink(tmp / "outside", out / "res_mods");
  // The entry through the link comes last, after two acceptable ones, so the refusal must also
  // cover ok.txt and the RES_MODS folder.
  MakeZip(
      tmp / "a.zip",
      {{"ok.txt", "ok"}, {"RES_MODS\\x.txt", "case differs: a new folder, allowed"}, {"res_mods\\evil.txt", "evil"}});
  EXPECT_FALSE(ExtractArchive(tmp / "a.zip", out).ok());
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
  // Tree reports a link as "-> target" instead of walking into it, so this map also proves that
  // the link itself was neither replaced nor removed.
  const std::map<std::string, std::string> only_link = {{"res_mods", "-> " + (tmp / "outside").string()}};
  EXPECT_EQ(Tree(out), only_link);
}

TEST(ExtractArchive, TruncatedOrMissingArchiveFailsAndWritesNothing) {
  TempDir tmp;
  std::vector<Entry> entries;
  for (int i = 0; i < 20; ++i)
    entries.push_back({"dir\\file" + std::to_string(i) + ".txt", std::string(5000, 'a' + i)});
  MakeZip(tmp / "good.zip", entries);
  const std::string bytes = test::ReadFileBytes(tmp / "good.zip");
  // A ZIP file keeps its directory and end record at the tail, so each cut loses them, even the
  // one that drops just 10 bytes.
  for (std::size_t keep : {bytes.size() / 2, bytes.size() - 10, std::size_t{30}, std::size_t{0}}) {
    SCOPED_TRACE(keep);
    test::WriteFileBytes(tmp / "cut.zip", bytes.substr(0, keep));
    EXPECT_FALSE(ExtractArchive(tmp / "cut.zip", tmp / "out").ok());
    // The target did not exist before the call, so not even an empty folder may remain. All rounds
    // share this path, and a leftover would show up here.
    EXPECT_FALSE(fs::exists(tmp / "out"));
  }
  EXPECT_FALSE(ExtractArchive(tmp / "missing.zip", tmp / "out").ok());
  test::WriteFileBytes(tmp / "text.zip", "this is not an archive");
  EXPECT_FALSE(ExtractArchive(tmp / "text.zip", tmp / "out").ok());
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

// The damage only shows while the second entry is decompressed: the first one
// is already done by then, and must not be left behind.
TEST(ExtractArchive, DamagedEntryUndoesTheWholeExtraction) {
  TempDir tmp;
  const std::string marker = "SECOND-ENTRY-PAYLOAD-0123456789";
  // Both entries are stored uncompressed so that the marker appears literally in the archive bytes
  // and can be found below.
  MakeZip(tmp / "a.zip",
          {{"first.txt", "first", Entry::File, ZIP_CM_STORE}, {"new\\second.txt", marker, Entry::File, ZIP_CM_STORE}});
  std::string bytes = test::ReadFileBytes(tmp / "a.zip");
  const auto at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  // Flipping this bit turns the O of SECOND into o. The length stays the same, so sizes and
  // offsets remain valid and the archive still opens.
  bytes[at + 3] ^= 0x20;  // the stored checksum no longer matches
  test::WriteFileBytes(tmp / "a.zip", bytes);

  const fs::path out = tmp / "out";
  test::WriteFileBytes(out / "first.txt", "old first");
  const Status status = ExtractArchive(tmp / "a.zip", out);
  EXPECT_FALSE(status.ok());
  const std::map<std::string, std::string> unchanged = {{"first.txt", "old first"}};
  // The old content of first.txt must survive although the archive's copy of it was intact, and
  // the folder named new must not exist.
  EXPECT_EQ(Tree(out), unchanged);

  // Into a new folder the first file is written in its place at once; it and
  // the folder made for the second go again.
  const fs::path fresh = tmp / "fresh";
  fs::create_directory(fresh);
  EXPECT_FALSE(ExtractArchive(tmp / "a.zip", fresh, ExtractInto::kNewFolder).ok());
  EXPECT_TRUE(Tree(fresh).empty());
}

TEST(ExtractArchive, RefusesFileAndFolderCollisions) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* existing_folder;  // created in the target before extraction, or null
    // Also created before extraction, with the content "keep", or null for none.
    const char* existing_file;
  };
  // The first case clashes within the archive itself, as a would have to be both file and folder.
  // The other two clash with what the target already holds, and their ok.txt entry would reveal a
  // partial extraction.
  const Case cases[] = {
      {"file and folder of the same name", {{"a", "file"}, {"a\\b.txt", "b"}}, nullptr, nullptr},
      {"file where a folder exists", {{"ok.txt", "ok"}, {"taken", "file"}}, "taken", nullptr},
      {"folder where a file exists", {{"ok.txt", "ok"}, {"plain\\x.txt", "x"}}, nullptr, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path out = tmp / "out";
    fs::create_directories(out);
    if (c.existing_folder) fs::create_directories(out / c.existing_folder);
    if (c.existing_file) test::WriteFileBytes(out / c.existing_file, "keep");
    // Taken after the setup and before the extraction, so it includes the existing file or folder
    // of the case.
    const auto before = Tree(out);
    MakeZip(tmp / "a.zip", c.entries);
    EXPECT_FALSE(ExtractArchive(tmp / "a.zip", out).ok());
    EXPECT_EQ(Tree(out), before);
  }
}

TEST(ArchiveEntries, ListsNamesAsStored) {
  TempDir tmp;
  MakeZip(tmp / "a.zip", {{"Files\\1\\a.txt", "a"}, {"dir/", "", Entry::Folder}, {"b.txt", "b"}});
  auto names = ArchiveEntries(tmp / "a.zip");
  ASSERT_TRUE(names.ok()) << names.error().message;
  // Stored order, backslashes and the trailing slash all come back unchanged; separators are not
  // converted as they are on extraction. The extra parentheses keep the commas in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(names.value(), (std::vector<std::string>{"Files\\1\\a.txt", "dir/", "b.txt"}));
  EXPECT_FALSE(ArchiveEntries(tmp / "missing.zip").ok());
}

TEST(CreateArchive, WritesDeflatedEntriesThatExtractBack) {
  TempDir tmp;
  test::WriteFileBytes(tmp / "src" / "a.txt", std::string(10000, 'a'));
  test::WriteFileBytes(tmp / "src" / "b.bin", std::string("\0\xFF\x10", 3));
  fs::create_directories(tmp / "src" / "folder");
  const fs::path zip = tmp / "made.zip";
  // CreateArchive has to replace this file, which is not a ZIP archive, rather than try to open or
  // extend it.
  test::WriteFileBytes(zip, "an older file under the same name");
  const Status status = CreateArchive(zip, {{"res_mods/a.txt", tmp / "src" / "a.txt"},
                                            {"b.bin", tmp / "src" / "b.bin"},
                                            {"folder/", tmp / "src" / "folder"}});
  ASSERT_TRUE(status.ok()) << status.error().message;

  int code = 0;
  // Read with libzip directly, because extracting would give the same files whether or not the
  // entries were compressed.
  zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(za, "res_mods/a.txt", 0, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  EXPECT_LT(st.comp_size, st.size);
  // Frees the handle without writing anything back.
  zip_discard(za);

  ASSERT_TRUE(ExtractArchive(zip, tmp / "back").ok());
  const std::map<std::string, std::string> expected = {{"b.bin", std::string("\0\xFF\x10", 3)},
                                                       {"folder/", ""},
                                                       {"res_mods/", ""},
                                                       {"res_mods/a.txt", std::string(10000, 'a')}};
  EXPECT_EQ(Tree(tmp / "back"), expected);
}

TEST(CreateArchive, EmptyListGivesAnEmptyArchiveAndAMissingSourceChangesNothing) {
  TempDir tmp;
  // By default libzip leaves no file behind when an archive without entries is closed, so it
  // matters that a readable one exists here.
  ASSERT_TRUE(CreateArchive(tmp / "empty.zip", {}).ok());
  auto names = ArchiveEntries(tmp / "empty.zip");
  ASSERT_TRUE(names.ok()) << names.error().message;
  EXPECT_TRUE(names.value().empty());

  test::WriteFileBytes(tmp / "a.txt", "a");
  // The valid source comes first, so the failure arrives with one good entry already listed; still
  // no bad.zip may appear.
  EXPECT_FALSE(CreateArchive(tmp / "bad.zip", {{"a.txt", tmp / "a.txt"}, {"m.txt", tmp / "missing.txt"}}).ok());
  EXPECT_FALSE(fs::exists(tmp / "bad.zip"));

  ASSERT_TRUE(CreateArchive(tmp / "kept.zip", {{"a.txt", tmp / "a.txt"}}).ok());
  const std::string kept = test::ReadFileBytes(tmp / "kept.zip");
  // With an archive already at the path, a failed call must leave it byte for byte as it was, not
  // emptied or deleted.
  EXPECT_FALSE(CreateArchive(tmp / "kept.zip", {{"m.txt", tmp / "missing.txt"}}).ok());
  EXPECT_EQ(test::ReadFileBytes(tmp / "kept.zip"), kept);
}

}  // namespace
}  // namespace pallax::platform
