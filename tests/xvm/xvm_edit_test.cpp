// Writing a chosen value into an XVM configuration file: the bytes the file
// has afterwards, the files a hostile record may not reach, and how the value
// in force is recognised.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "support/xvm_fixture.h"
#include "xvm/xvm_edit.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;

// UTF-16 bytes written out by hand, independent of the program's encoder.
std::string U16(const std::u16string& text, bool bigEndian) {
  // The byte order mark comes first: FE FF for big-endian, FF FE for little-endian.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    // The braces build a string of exactly two bytes, so the zero high byte of an ASCII letter is
    // kept. U+0422 becomes 04 22 in big-endian and 22 04 in little-endian.
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The list holds a single record, so the tests address it as option number 1.
LineList RecordList(const XvmRecordFields& fields) { return LineList(XvmRecordLines(fields)); }

// Values are numbered from 1 in the order given, so value 2 writes the line with rows 2. The
// replacements carry the leading blanks and the comma because they stand for a whole line, without
// its line end.
XvmRecordFields Rows() {
  return {"Rows", "test.xc", "  \"rows\":", {{"One", "  \"rows\": 1,"}, {"Two", "  \"rows\": 2,"}, {"Three", "  \"rows\": 3,"}}};
}

// Gives 0 when the path cannot be read. The tests compare the number before and after an edit: a
// file that was replaced by a newly written one would show a different inode even if its bytes
// were equal.
ino_t Inode(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One edit: the file's bytes beforehand, the record and choice applied to it, and the bytes
// expected afterwards. A row that expects an error repeats the old bytes in after.
struct Case {
  const char* name;
  std::string before;
  XvmRecordFields record;
  int shown;  // position of the choice as the window lists it, from 0
  std::string after;
  int error = 0;  // expected error code; 0: none
};

// Compares whole files byte for byte, so a changed line end, a lost byte order mark or a
// re-encoded neighbouring line fails as surely as a wrong value.
TEST(XvmEdit, ChoiceWritesExactlyTheReplacedLines) {
  XvmRecordFields gap = Rows();
  // The empty label removes value 2 from the list but does not renumber the rest: position 1 is
  // then "Three", which is still value 3.
  gap.values = {{"One", "  \"rows\": 1,"}, {"", "  \"rows\": 2,"}, {"Three", "  \"rows\": 3,"}};
  // The last three texts are a second search text and its replacements for values 1 and 2. Value 3
  // has no such partner, so choosing "Auto" leaves the zoom line as it is.
  XvmRecordFields paired{"Enabled", "test.xc", "  \"enabled\":", {{"On", "  \"enabled\": true,"},
                                                                {"Off", "  \"enabled\": false,"},
                                                                {"Auto", "  \"enabled\": null,"}},
                       "", "", "  \"zoom\":", "  \"zoom\": 1.0,", "  \"zoom\": 0.8,"};
  // The three values differ in what they need from the file's encoding: plain ASCII, Cyrillic
  // letters that Windows-1252 does not have, and an accented letter that it stores as the single
  // byte E9.
  XvmRecordFields name{"Name", "test.xc", "  \"name\":", {{"Latin", "  \"name\": \"Tiger\","},
                                                        {"Cyrillic", "  \"name\": \"Тигр\","},
                                                        {"Accent", "  \"name\": \"Tigré\","}}};
  XvmRecordFields upper = Rows();
  upper.search = "  \"ROWS\":";
  XvmRecordFields noBlanks = Rows();
  noBlanks.search = "\"rows\":";
  XvmRecordFields emptySearch = Rows();
  emptySearch.search = "";

  // A byte order mark settles the encoding; without one, bytes that are valid UTF-8 make the file
  // UTF-8, and the other rows are Windows-1252. In the row that keeps its code page, E9 would have
  // to start a three-byte UTF-8 sequence, but a line end follows it, so the new text is written
  // with E9 as well. Where before and after are equal and no error is given, the edit has to
  // succeed without writing.
  const Case cases[] = {
      {"crlf, no byte order mark", "{\r\n  \"rows\": 1,\r\n}\r\n", Rows(), 1, "{\r\n  \"rows\": 2,\r\n}\r\n"},
      {"lf ends stay lf", "{\n  \"rows\": 1,\n}\n", Rows(), 2, "{\n  \"rows\": 3,\n}\n"},
      {"mixed ends and no end after the last line", "a\r\n  \"rows\": 1,\nb\rc", Rows(), 2,
       "a\r\n  \"rows\": 3,\nb\rc"},
      {"replaced last line keeps having no end", "x\r\n  \"rows\": 1,", Rows(), 1, "x\r\n  \"rows\": 2,"},
      {"utf-8 byte order mark", "\xEF\xBB\xBF{\r\n  \"name\": \"x\",\r\n}\r\n", name, 1,
       "\xEF\xBB\xBF{\r\n  \"name\": \"\xD0\xA2\xD0\xB8\xD0\xB3\xD1\x80\",\r\n}\r\n"},
      {"utf-16 le byte order mark", U16(u"{\r\n  \"name\": \"x\",\r\n}\r\n", false), name, 1,
       U16(u"{\r\n  \"name\": \"\u0422\u0438\u0433\u0440\",\r\n}\r\n", false)},
      {"utf-16 be byte order mark", U16(u"{\n  \"rows\": 1,\n}", true), Rows(), 2, U16(u"{\n  \"rows\": 3,\n}", true)},
      {"a gap in the labels: the second listed choice is value 3", "  \"rows\": 1,\r\n", gap, 1,
       "  \"rows\": 3,\r\n"},
      {"value 1 also replaces the second line", "  \"zoom\": 0.8,\r\n  \"enabled\": false,\r\n", paired, 0,
       "  \"zoom\": 1.0,\r\n  \"enabled\": true,\r\n"},
      {"value 2 also replaces the second line", "  \"enabled\": true,\r\n  \"zoom\": 1.0,\r\n", paired, 1,
       "  \"enabled\": false,\r\n  \"zoom\": 0.8,\r\n"},
      {"value 3 changes only the first line", "  \"enabled\": true,\r\n  \"zoom\": 1.0,\r\n", paired, 2,
       "  \"enabled\": null,\r\n  \"zoom\": 1.0,\r\n"},
      {"letters outside windows-1252 into a utf-8 file without mark",
       "// caf\xC3\xA9\r\n  \"name\": \"x\",\r\n", name, 1,
       "// caf\xC3\xA9\r\n  \"name\": \"\xD0\xA2\xD0\xB8\xD0\xB3\xD1\x80\",\r\n"},
      {"windows-1252 file keeps its code page", "// caf\xE9\r\n  \"name\": \"x\",\r\n", name, 2,
       "// caf\xE9\r\n  \"name\": \"Tigr\xE9\",\r\n"},
      {"an encoded surrogate is no utf-8: the file is windows-1252", "// \xED\xA0\x80\r\n  \"name\": \"x\",\r\n",
       name, 2, "// \xED\xA0\x80\r\n  \"name\": \"Tigr\xE9\",\r\n"},
      {"an overlong form is no utf-8: the file is windows-1252", "// \xC0\xAF\r\n  \"name\": \"x\",\r\n", name, 2,
       "// \xC0\xAF\r\n  \"name\": \"Tigr\xE9\",\r\n"},
      {"letters outside windows-1252 into a windows-1252 file are refused", "// caf\xE9\r\n  \"name\": \"x\",\r\n",
       name, 1, "// caf\xE9\r\n  \"name\": \"x\",\r\n", kXcLossyText},
      {"search ignores letter case", "  \"rows\": 1,\r\n", upper, 1, "  \"rows\": 2,\r\n"},
      {"only the first matching line", "  \"rows\": 1,\r\n  \"rows\": 1,\r\n", Rows(), 1,
       "  \"rows\": 2,\r\n  \"rows\": 1,\r\n"},
      {"the search text includes the leading blanks", "  \"rows\": 1,\r\n", noBlanks, 1, "  \"rows\": 1,\r\n"},
      {"an empty search text leaves the file untouched", "  \"rows\": 1,\r\n", emptySearch, 1, "  \"rows\": 1,\r\n"},
      {"a search text that selects no line", "{\r\n}\r\n", Rows(), 1, "{\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp("pallax-xvm-edit");
    const fs::path dir = tmp / "default";
    const fs::path file = dir / "test.xc";
    WriteFileBytes(file, c.before);
    const ino_t inodeBefore = Inode(file);
    const XvmOptionRecord record(RecordList(c.record), 1);
    const auto choices = record.Choices();
    // Guards the index below; a record with fewer choices than the row expects ends the test here.
    ASSERT_LT(static_cast<std::size_t>(c.shown), choices.size());

    // The edit takes the value number, not the position in the list. In the gap row, position 1
    // passes value 3.
    auto edit = ApplyXvmValue(dir, record, choices[static_cast<std::size_t>(c.shown)].value);
    // Checked before the error branch, so a refused edit is also held to leaving the bytes alone.
    EXPECT_EQ(ReadFileBytes(file), c.after);
    if (c.error != 0) {
      ASSERT_FALSE(edit.ok());
      EXPECT_EQ(edit.error().code, c.error);
      EXPECT_NE(edit.error().message.find(file.string()), std::string::npos) << edit.error().message;
      // A failed edit has no result to read, so the checks on written are skipped.
      continue;
    }
    ASSERT_TRUE(edit.ok()) << edit.error().message;
    // Written only when the bytes change: an unchanged file is the same file.
    EXPECT_EQ(edit->written, c.before != c.after);
    if (c.before == c.after) {
      // Equal bytes alone would not show that the file was left alone, since rewriting the same
      // content also gives equal bytes.
      EXPECT_EQ(Inode(file), inodeBefore);
    }
  }
}

// Each row puts a file name into the record that leads out of the config set or names no regular
// file. Both the edit and the read have to refuse it.
TEST(XvmEdit, HostileRecordsLeaveEveryFileOutsideTheConfigSetUntouched) {
  struct Hostile {
    const char* name;
    std::string file;  // the record's file field; "@" stands for the sentinel's absolute path
  };
  const Hostile cases[] = {
      {"dot-dot", "..\\..\\sentinel.xc"},
      {"dot-dot with slashes", "../../sentinel.xc"},
      {"absolute path", "@"},
      {"drive letter", "C:\\sentinel.xc"},
      {"link to a folder outside", "outlink\\sentinel.xc"},
      {"link to a file outside", "filelink.xc"},
      {"a folder in place of the file", "folder.xc"},
  };
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.name);
    TempDir tmp("pallax-xvm-hostile");
    const fs::path game = tmp / "game";
    const fs::path dir = XvmDefaultFolder(game);
    const fs::path sentinel = game / "sentinel.xc";
    WriteFileBytes(sentinel, "  \"rows\": 1,\r\n");
    // Writing this file also creates the folder in which the two links and the subfolder below are
    // placed.
    WriteFileBytes(dir / "carousel.xc", "  \"rows\": 1,\r\n");
    fs::create_directory_symlink(game, dir / "outlink");
    fs::create_symlink(sentinel, dir / "filelink.xc");
    fs::create_directories(dir / "folder.xc");
    // Taken after the links and folders are set up, so that the comparison at the end sees just
    // what the edit did.
    const auto before = Tree(tmp.path());

    XvmRecordFields fields = Rows();
    // The absolute path depends on the temporary folder, so the table can hold just a marker for
    // it.
    fields.file = h.file == "@" ? sentinel.string() : h.file;
    const XvmOptionRecord record(RecordList(fields), 1);
    // The sentinel has rows 1 and value 2 would write rows 2, so an edit that got through would
    // change its bytes.
    auto edit = ApplyXvmValue(dir, record, 2);
    EXPECT_FALSE(edit.ok());
    EXPECT_FALSE(ReadXvmValue(dir, record).has_value());
    // Comparing the whole tree also catches a stray temporary or newly created file, not just a
    // changed sentinel.
    EXPECT_EQ(Tree(tmp.path()), before);
  }
}

TEST(XvmEdit, ALinkInsideTheConfigSetEditsItsFileAndStaysALink) {
  TempDir tmp("pallax-xvm-link");
  const fs::path dir = tmp / "default";
  WriteFileBytes(dir / "real" / "rows.xc", "  \"rows\": 1,\r\n");
  // The relative target is resolved from the link's own folder, so it stays inside the config set,
  // unlike the links in the test above.
  fs::create_symlink("real/rows.xc", dir / "test.xc");
  auto edit = ApplyXvmValue(dir, XvmOptionRecord(RecordList(Rows()), 1), 3);
  ASSERT_TRUE(edit.ok()) << edit.error().message;
  // Writing a new file over the link's own path would turn it into a plain file and leave the real
  // one unchanged.
  EXPECT_TRUE(fs::is_symlink(dir / "test.xc"));
  EXPECT_EQ(ReadFileBytes(dir / "real" / "rows.xc"), "  \"rows\": 3,\r\n");
}

TEST(XvmEdit, FileNamesMatchWithoutRegardToCase) {
  TempDir tmp("pallax-xvm-case");
  const fs::path game = tmp / "World_of_Tanks";
  // The folders and the file are spelled with capitals that differ from the record's test.xc, so
  // on a case-sensitive file system they have to be looked up by comparing names.
  WriteFileBytes(game / "RES_MODS" / "Configs" / "XVM" / "Default" / "Test.XC", "  \"rows\": 1,\r\n");
  auto dir = XvmConfigDir(game);
  ASSERT_TRUE(dir.ok());
  auto edit = ApplyXvmValue(*dir, XvmOptionRecord(RecordList(Rows()), 1), 2);
  ASSERT_TRUE(edit.ok()) << edit.error().message;
  // Reading through the original spelling shows that the existing file was edited, not a second
  // one created beside it.
  EXPECT_EQ(ReadFileBytes(game / "RES_MODS" / "Configs" / "XVM" / "Default" / "Test.XC"), "  \"rows\": 2,\r\n");
}

TEST(XvmEdit, AMissingFileIsAnErrorAndNothingIsCreated) {
  TempDir tmp("pallax-xvm-missing");
  const fs::path dir = tmp / "default";
  // The folder exists, so the file is the one thing the edit cannot find.
  fs::create_directories(dir);
  auto edit = ApplyXvmValue(dir, XvmOptionRecord(RecordList(Rows()), 1), 1);
  EXPECT_FALSE(edit.ok());
  EXPECT_FALSE(fs::exists(dir / "test.xc"));
}

TEST(XvmEdit, TheValueInForceIsTheLastExactMatchAmongTheChoices) {
  // Values 2 and 5 share one replacement line, so the file alone cannot tell them apart; the later
  // value, 5, wins.
  XvmRecordFields twoAndFive{"Twice", "t.xc", "  \"a\":", {{"1", "  \"a\": 1,"}, {"2", "  \"a\": 2,"},
                                                          {"3", "  \"a\": 3,"}, {"4", "  \"a\": 4,"},
                                                          {"5", "  \"a\": 2,"}}};
  // Value 2 has no label, so its line in the file selects nothing even though the text is equal.
  XvmRecordFields unlabelled{"Gap", "t.xc", "  \"a\":", {{"1", "  \"a\": 1,"}, {"", "  \"a\": 2,"}}};
  struct Recognition {
    const char* name;
    std::vector<std::string> lines;
    XvmRecordFields record;
    std::optional<int> value;
  };
  const Recognition cases[] = {
      {"replacement lines 2 and 5 match: 5", {"x", "  \"a\": 2,"}, twoAndFive, 5},
      {"no replacement line matches", {"  \"a\": 9,"}, twoAndFive, std::nullopt},
      {"the whole line is compared with letter case", {"  \"A\": 1,"}, twoAndFive, std::nullopt},
      {"trailing text makes no match", {"  \"a\": 1, // one"}, twoAndFive, std::nullopt},
      {"only the first selected line counts", {"  \"a\": 7,", "  \"a\": 1,"}, twoAndFive, std::nullopt},
      {"a value without a label is no choice", {"  \"a\": 2,"}, unlabelled, std::nullopt},
      {"search text selects no line", {"other"}, twoAndFive, std::nullopt},
  };
  for (const Recognition& r : cases) {
    SCOPED_TRACE(r.name);
    // Two steps with different rules: the search text picks the first line whose beginning matches
    // in either letter case, then that whole line has to equal a replacement exactly. A line with
    // a capital A passes the first step and fails the second.
    EXPECT_EQ(XvmRecogniseValue(r.lines, XvmOptionRecord(RecordList(r.record), 1)), r.value);
  }
}

TEST(XvmRecord, ASearchTextMatchesTheBeginningOfALineWithoutRegardToCase) {
  struct Match {
    const char* line;
    const char* search;
    bool matches;
  };
  // The non-ASCII rows need folding by letter, not by byte: small р is D1 80 and capital Р is D0
  // A0, so even the first byte differs. An accent still counts, so é does not match E.
  const Match cases[] = {
      {"  \"Rows\": 2,", "  \"rOWS\":", true},
      {"  \"rows\": 2,", "\"rows\":", false},  // the leading blanks are part of the search text
      {"  \"rows\"", "  \"rows\": 2,", false},  // a search text longer than the line
      {"  \"rows\": 2,", "", false},
      {"  \"\xD0\xA2\xD0\xB8\xD0\xB3\xD1\x80\": 1,", "  \"\xD0\xA2\xD0\x98\xD0\x93\xD0\xA0\"", true},  // Тигр / ТИГР
      {"  \"caf\xC3\xA9\": 1,", "  \"CAF\xC3\x89\"", true},                                     // café / CAFÉ
      {"  \"caf\xC3\xA9\": 1,", "  \"CAFE\"", false},
      {"  \"\xC3\x89t\xC3\xA9\": 1,", "  \"\xC3\xA9T", true},                                  // Été / éT
  };
  for (const Match& m : cases) {
    EXPECT_EQ(XvmLineMatches(m.line, m.search), m.matches) << m.line << " / " << m.search;
    // With "other" in front, a hit has to give index 1. An empty search text finds nothing,
    // although it is formally the beginning of both lines.
    EXPECT_EQ(XvmFindLine({"other", m.line}, m.search), m.matches ? std::optional<std::size_t>(1) : std::nullopt)
        << m.line << " / " << m.search;
  }
}

TEST(XvmRecord, RecordsAreCountedInWholeThirtyFourLineBlocks) {
  LineList lines;
  for (int i = 0; i < 70; ++i) lines.Add("line " + std::to_string(i));
  // 70 = 2 * 34 + 2, and the two lines left over make no third record.
  EXPECT_EQ(XvmRecordCount(lines), 2);
  const XvmOptionRecord second(lines, 2);
  EXPECT_EQ(second.Name(), "line 34");
  EXPECT_EQ(second.Field(33), "line 67");
  // Option 3 starts at line 68: lines past the end are empty.
  const XvmOptionRecord third(lines, 3);
  EXPECT_EQ(third.Name(), "line 68");
  EXPECT_EQ(third.Field(1), "line 69");
  EXPECT_EQ(third.File(), "");
}

TEST(XvmRecord, ChoicesKeepTheirValuesAndSlotsTheirHeights) {
  XvmRecordFields fields{"Gaps", "t.xc", "x", {{"a", "1"}, {"", "2"}, {"c", "3"}, {"", "4"}, {"e", "5"}}};
  const auto choices = XvmOptionRecord(RecordList(fields), 1).Choices();
  // The position in this list and the value number drift apart after a gap: "e" is at position 2
  // but is value 5.
  EXPECT_EQ(choices, (std::vector<XvmChoice>{{"a", 1}, {"c", 3}, {"e", 5}}));

  // The height grows with each second choice: 3 and 4 choices both give 75, 5 and 6 both give 90.
  // Ten is the number of values a record has room for.
  const std::pair<int, int> heights[] = {{0, 0},  {1, 50}, {2, 50}, {3, 75}, {4, 75},  {5, 90},
                                         {6, 90}, {7, 95}, {8, 95}, {9, 100}, {10, 100}};
  for (const auto& [count, height] : heights) EXPECT_EQ(XvmSlotHeight(count), height) << count << " choices";
}

}  // namespace
}  // namespace pallax::test
