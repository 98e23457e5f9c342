/*
 * Checks how a text file becomes a list of UTF-8 lines and goes back to disk, and the whole-file
 * read and atomic write beside it. Most tests put exact bytes in a temporary folder, call Load,
 * perhaps change a line, call Save and compare the bytes. Load settles the encoding and the list
 * carries it to Save, while a list built in memory uses the code page if its text fits. That page
 * belongs to the whole process, so tests that need a certain one hold a CodePageScope. Failing
 * calls are checked for what they leave behind as well: the old lines, the old file and no stray
 * temporary file.
 */
#include "core/line_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Lists every entry under whatever name, so a forgotten temporary file shows up. The iterator
// gives no fixed order, hence the sort; expected lists must be sorted too.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LineListLoad, AcceptsEveryLineEndForm) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A line end closes a line and does not open another: "a\r\n" is one line, "a\r\n\r\n" two. Text
  // after the last line end still counts as a line, so "a\r\nb" gives two.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR are two line ends, not one
      {"\r\n", {""}},
      {"\n\n\n", {"", "", ""}},
      {" x \t\r\n", {" x \t"}},  // blanks are kept
  };
  for (const auto& c : cases) {
    const LineList list = LineList::FromBytes(c.bytes);
    EXPECT_EQ(list.lines(), c.lines) << "input: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(list.encoding(), TextEncoding::Ansi1252);
  }
}

TEST(LineListSave, WritesCrLfAfterEveryLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  };
  // A list without lines and a list with one empty line stay distinct on disk: no bytes against
  // one CR LF.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\r\n"},
      {{"a"}, "a\r\n"},
      {{"a", "", "b"}, "a\r\n\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    LineList list(c.lines);
    EXPECT_EQ(list.ToBytes(), c.bytes);
    // Text and bytes agree here because the lines are ASCII and a list built in memory gets no
    // mark for them.
    EXPECT_EQ(list.Text(), c.bytes);
  }
}

TEST(LineListSave, LineEndFormsComeBackAsCrLf) {
  TempDir tmp;
  const fs::path file = tmp / "list.txt";
  test::WriteFileBytes(file, "one\ntwo\rthree\r\nfour");
  LineList list;
  ASSERT_TRUE(list.Load(file).ok());
  ASSERT_TRUE(list.Save(file).ok());
  // The last line gains the line end it lacked. So an untouched file comes back byte for byte only
  // if it already used CR LF and ended with it.
  EXPECT_EQ(test::ReadFileBytes(file), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

// Each encoding, given as the exact bytes a Windows program writes, loads to
// the expected UTF-8 lines and saves back byte for byte.
TEST(LineListEncoding, EachEncodingRoundTripsByteForByte) {
  // The length is needed because of the NUL bytes: 2 for the mark, 10 for five letters, 4 for CR
  // LF, 4 for the euro sign and U+0000, 4 for CR LF, together 24.
  const std::string utf16le_text(
      "\xFF\xFE"
      "G\0r\0\xFC\0\xDF\0e\0\r\0\n\0\xAC\x20\0\0\r\0\n\0",
      24);
  std::string utf16be_text = utf16le_text;
  utf16be_text[0] = '\xFE';
  utf16be_text[1] = '\xFF';
  // Starts behind the mark, which was already turned by hand; swapping it as well would make it FF
  // FE again.
  for (std::size_t i = 2; i + 1 < utf16be_text.size(); i += 2) std::swap(utf16be_text[i], utf16be_text[i + 1]);

  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::vector<std::string> lines;
  };
  // U+0000 is an ordinary character of a line, so the second UTF-16 line has four bytes: three for
  // the euro sign and one NUL. A file with nothing but a mark has no lines, yet its encoding is
  // kept, so Save writes the mark again.
  const Case cases[] = {
      {"ANSI",
       "Gr\xFC\xDF"
       "e\r\n\x80 5\r\n",
       TextEncoding::Ansi1252,
       {"Gr\xC3\xBC\xC3\x9F"
        "e",
        "\xE2\x82\xAC 5"}},
      {"UTF-8 BOM",
       "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
       "e\r\n\xD0\x9C\xD0\xBE\xD0\xB4\r\n",
       TextEncoding::Utf8Bom,
       {"Gr\xC3\xBC\xC3\x9F"
        "e",
        "\xD0\x9C\xD0\xBE\xD0\xB4"}},
      {"UTF-16 LE",
       utf16le_text,
       TextEncoding::Utf16LeBom,
       {"Gr\xC3\xBC\xC3\x9F"
        "e",
        std::string("\xE2\x82\xAC\0", 4)}},
      {"UTF-16 BE",
       utf16be_text,
       TextEncoding::Utf16BeBom,
       {"Gr\xC3\xBC\xC3\x9F"
        "e",
        std::string("\xE2\x82\xAC\0", 4)}},
      {"UTF-8 BOM only", "\xEF\xBB\xBF", TextEncoding::Utf8Bom, {}},
      {"UTF-16 LE BOM only", "\xFF\xFE", TextEncoding::Utf16LeBom, {}},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp / "file.txt";
    test::WriteFileBytes(file, c.bytes);
    LineList list;
    ASSERT_TRUE(list.Load(file).ok());
    EXPECT_EQ(list.encoding(), c.encoding);
    EXPECT_EQ(list.lines(), c.lines);
    ASSERT_TRUE(list.Save(file).ok());
    EXPECT_EQ(test::ReadFileBytes(file), c.bytes);
  }
}

TEST(LineListEncoding, ChangedLinesKeepTheFilesEncoding) {
  TempDir tmp;
  const fs::path file = tmp / "utf16.txt";
  test::WriteFileBytes(file, std::string("\xFF\xFE"
                                         "a\0\r\0\n\0",
                                         8));
  LineList list;
  ASSERT_TRUE(list.Load(file).ok());
  // Lines are UTF-8 in memory whatever the file uses; Save turns these three bytes into the single
  // unit AC 20.
  list.Add("\xE2\x82\xAC");
  ASSERT_TRUE(list.Save(file).ok());
  // The 8 old bytes stay and 6 follow, 2 for the euro sign and 4 for CR LF. The mark appears once,
  // at the start.
  EXPECT_EQ(test::ReadFileBytes(file), std::string("\xFF\xFE"
                                                   "a\0\r\0\n\0\xAC\x20\r\0\n\0",
                                                   14));
}

TEST(LineListEncoding, UmlautAndEuroSurviveWindows1252) {
  TempDir tmp;
  const fs::path file = tmp / "ansi.txt";
  LineList built{
      "M\xC3\xBC"
      "ller \xE2\x82\xAC"};  // "Müller €", built in memory
  ASSERT_TRUE(built.Save(file).ok());
  // The bytes FC and 80 are those of code page 1252. No CodePageScope is held here, so the result
  // depends on the page the process already has.
  EXPECT_EQ(test::ReadFileBytes(file), "M\xFCller \x80\r\n");

  LineList loaded;
  ASSERT_TRUE(loaded.Load(file).ok());
  EXPECT_EQ(loaded, built);
}

// Sets the process's code page for one test and puts the old one back.
class CodePageScope {
 public:
  // Must be created before Load or Save, since both consult the process's page. The old value is
  // read before the body replaces it.
  explicit CodePageScope(int codePage) : saved_(AnsiCodePage()) { SetAnsiCodePage(codePage); }
  // In a loop this runs after each row, so every row starts from the page the test began with.
  ~CodePageScope() { SetAnsiCodePage(saved_); }

 private:
  int saved_;
};

// A file without byte order mark: UTF-8 when it is valid UTF-8 with
// non-ASCII text, else the code page.
TEST(LineListEncoding, FilesWithoutMarkAreUtf8WhenValidElseTheCodePage) {
  struct Case {
    const char* name;
    int codePage;
    std::string bytes;
    TextEncoding encoding;
    std::vector<std::string> lines;
  };
  // Valid UTF-8 wins over the page, as the Cyrillic row under 1252 shows. ASCII is valid in both
  // and counts as the code page. ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids,
  // so each byte is read in 1252: í, a no-break space and the euro sign.
  const Case cases[] = {
      {"ASCII is the code page", 1251, "Tools\r\n", TextEncoding::AnsiCodePage, {"Tools"}},
      {"UTF-8 Cyrillic", 1252, "\xD0\x9F\xD1\x80\xD0\xB8\r\n", TextEncoding::Utf8, {"\xD0\x9F\xD1\x80\xD0\xB8"}},
      {"Windows-1251 Cyrillic", 1251, "\xCF\xF0\xE8\r\n", TextEncoding::AnsiCodePage, {"\xD0\x9F\xD1\x80\xD0\xB8"}},
      {"Windows-1250 Polish", 1250, "D\x9Fwi\xEAk\r\n", TextEncoding::AnsiCodePage, {"D\xC5\xBAwi\xC4\x99k"}},
      {"Windows-1252 umlaut",
       1252,
       "Gr\xFC\xDF"
       "e\r\n",
       TextEncoding::AnsiCodePage,
       {"Gr\xC3\xBC\xC3\x9F"
        "e"}},
      {"an encoded surrogate is no UTF-8",
       1252,
       "\xED\xA0\x80\r\n",
       TextEncoding::AnsiCodePage,
       {"\xC3\xAD\xC2\xA0\xE2\x82\xAC"}},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodePageScope scope(c.codePage);
    const fs::path file = tmp / "file.txt";
    test::WriteFileBytes(file, c.bytes);
    LineList list;
    ASSERT_TRUE(list.Load(file).ok());
    EXPECT_EQ(list.encoding(), c.encoding);
    EXPECT_EQ(list.lines(), c.lines);
    // Read and written back unchanged.
    ASSERT_TRUE(list.Save(file).ok());
    EXPECT_EQ(test::ReadFileBytes(file), c.bytes);
  }
}

// Text in the code page is written in it when every character fits, else as
// UTF-8 with byte order mark; no character ever becomes '?'.
TEST(LineListEncoding, TextOutsideTheCodePageIsWrittenAsUtf8WithMark) {
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBB\xD1\x8B";  // Прицелы
  // The question mark belongs to the text, so the expected bytes show a real one kept as it is
  // beside letters that must not turn into one.
  const std::string polish = "D\xC5\xBAwi\xC4\x99k?";                                       // Dźwięk?
  struct Case {
    const char* name;
    int codePage;
    std::vector<std::string> lines;
    std::string bytes;
  };
  // The choice is made for the whole file, because a file has one encoding: in the last row the
  // Cyrillic line would fit 1251, but the Polish line does not, so both are written as UTF-8.
  const Case cases[] = {
      {"Cyrillic in 1251", 1251, {"Tools", cyrillic}, "Tools\r\n\xCF\xF0\xE8\xF6\xE5\xEB\xFB\r\n"},
      {"Cyrillic in 1252", 1252, {"Tools", cyrillic}, "\xEF\xBB\xBFTools\r\n" + cyrillic + "\r\n"},
      {"Polish in 1250", 1250, {polish}, "D\x9Fwi\xEAk?\r\n"},
      {"Polish in 1252", 1252, {polish}, "\xEF\xBB\xBF" + polish + "\r\n"},
      {"Polish in 1251", 1251, {polish}, "\xEF\xBB\xBF" + polish + "\r\n"},
      {"Cyrillic and Polish in 1251", 1251, {cyrillic, polish}, "\xEF\xBB\xBF" + cyrillic + "\r\n" + polish + "\r\n"},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CodePageScope scope(c.codePage);
    const fs::path file = tmp / "built.txt";
    const LineList built(c.lines);
    ASSERT_TRUE(built.Save(file).ok());
    EXPECT_EQ(test::ReadFileBytes(file), c.bytes);
    LineList loaded;
    ASSERT_TRUE(loaded.Load(file).ok());
    // The mark makes this work under any page: a loader that sees it does not have to guess
    // between UTF-8 and the code page.
    EXPECT_EQ(loaded.lines(), c.lines);
  }
}

// A file keeps the encoding it was read in when one of its lines changes:
// every byte outside the changed line stays.
TEST(LineListEncoding, ChangedFilesKeepEveryOtherByte) {
  const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  struct Case {
    const char* name;
    std::string before;
    // Counted from 0, so 1 is the second line.
    std::size_t line;
    std::string text;
    std::string after;
  };
  // In the 1251 row the letters are decoded wrongly, CF as Ï for instance. No byte is lost all the
  // same, since each has its own character in 1252 and is encoded back to itself.
  const Case cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF; " + privet + "\r\nspeed=slow\r\n", 1, "speed=fast",
       "\xEF\xBB\xBF; " + privet + "\r\nspeed=fast\r\n"},
      {"UTF-8 without mark", "; " + privet + "\r\nspeed=slow\r\n", 1, "speed=fast",
       "; " + privet + "\r\nspeed=fast\r\n"},
      {"Windows-1251 read in 1252", "; \xCF\xF0\xE8\xE2\xE5\xF2\r\nspeed=slow\r\n", 1, "speed=fast",
       "; \xCF\xF0\xE8\xE2\xE5\xF2\r\nspeed=fast\r\n"},
      {"UTF-16 LE", std::string("\xFF\xFE;\0 \0\x1F\x04\r\0\n\0x\0\r\0\n\0", 18), 1, "y",
       std::string("\xFF\xFE;\0 \0\x1F\x04\r\0\n\0y\0\r\0\n\0", 18)},
  };
  TempDir tmp;
  CodePageScope scope(1252);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp / "road.cfg";
    test::WriteFileBytes(file, c.before);
    LineList list;
    ASSERT_TRUE(list.Load(file).ok());
    // Indexing gives access to the stored line itself; the new text is UTF-8 and takes no line
    // end, which Save adds.
    list[c.line] = c.text;
    ASSERT_TRUE(list.Save(file).ok());
    EXPECT_EQ(test::ReadFileBytes(file), c.after);
  }
}

TEST(LineListLoad, MissingFileOrFolderIsAnError) {
  TempDir tmp;
  // Filled beforehand so that the test can tell a list left alone from one that was cleared before
  // the failure.
  LineList list{"keep"};
  EXPECT_FALSE(list.Load(tmp / "missing.txt").ok());
  EXPECT_FALSE(list.Load(tmp.path()).ok());
  EXPECT_EQ(list.lines(), std::vector<std::string>{"keep"});
}

// Files past the limits (8 MiB, 500,000 lines) are refused before any line is
// made; the list keeps what it held. Limits are inclusive.
TEST(LineListLoad, FilesPastTheLimitsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  };
  // 99 bytes with its line end. Long lines keep the line count of the byte-limit rows at about
  // 85,000, far below the line limit, so only the byte limit can refuse them.
  const std::string lineOf99 = std::string(98, 'x') + "\n";
  std::string atByteLimit;
  while (atByteLimit.size() + lineOf99.size() <= kMaxTextFileBytes) atByteLimit += lineOf99;
  // Fills the rest with a last line without a line end: 84,733 full lines make 8,388,567 bytes,
  // and 41 more reach 8 MiB exactly.
  atByteLimit.resize(kMaxTextFileBytes, 'y');
  // The line-limit rows hold at most about a million bytes, so the byte limit plays no part in
  // them. The 20 MB row is past both limits.
  const Case cases[] = {
      {"exactly the byte limit", atByteLimit, false},
      {"one byte past it", atByteLimit + "z", true},
      {"a 20 MB configuration file of line ends", std::string(20u << 20, '\n'), true},
      {"exactly the line limit", std::string(kMaxTextFileLines, '\n'), false},
      {"one line past it", std::string(kMaxTextFileLines + 1, '\n'), true},
      {"CR LF counts once",
       [] {
         std::string t;
         // Has 500,000 lines but twice as many line end characters; a count of CR and LF one by
         // one would refuse it.
         for (std::size_t i = 0; i < kMaxTextFileLines; ++i) t += "\r\n";
         return t;
       }(),
       false},
      {"lone CRs count each", std::string(kMaxTextFileLines + 1, '\r'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    test::WriteFileBytes(tmp / "big.txt", c.bytes);
    LineList list{"keep"};
    const Status st = list.Load(tmp / "big.txt");
    EXPECT_EQ(st.ok(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(st.error().code, kTextFileTooLarge);
      // The message must name the file, so that the user can tell which one was refused.
      EXPECT_NE(st.error().message.find((tmp / "big.txt").string()), std::string::npos) << st.error().message;
      EXPECT_EQ(list.lines(), std::vector<std::string>{"keep"});
    }
  }
}

TEST(LineListLoad, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir tmp;
  const fs::path pipe = tmp / "pipe.txt";
  // Mode 0600 lets the owner read the pipe, so the refusal comes from its type and not from
  // missing rights.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A device reads as empty and a pipe without a writer would wait for ever.
  for (const fs::path& path : {fs::path("/dev/null"), pipe}) {
    SCOPED_TRACE(path.string());
    LineList list{"keep"};
    Status st = list.Load(path);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "Cannot read " + path.string() + ": not a regular file");
    EXPECT_EQ(list.lines(), std::vector<std::string>{"keep"});
  }
}

TEST(ReadFileBytes, ReadsBinaryContentWhole) {
  TempDir tmp;
  std::string bytes(200000, '\0');
  // The cast keeps the low 8 bits, so i = 37 gives 259 and thus 3. As 7 is odd, every 256 bytes
  // run through all values, NUL, CR and LF among them, and a read that stops at or converts one of
  // them fails.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  test::WriteFileBytes(tmp / "bin", bytes);
  auto read = ReadFileBytes(tmp / "bin");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), bytes);
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir tmp;
  const fs::path file = tmp / "target.txt";
  // Longer than the new content, so that an overwrite in place without truncation would leave a
  // visible tail.
  test::WriteFileBytes(file, "old content that is longer");
  // Unlike typical defaults for a new file, so the check below shows that the replacement takes
  // over the old file's permissions.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteFileAtomically(file, "new").ok());
  EXPECT_EQ(test::ReadFileBytes(file), "new");
  EXPECT_EQ(FolderNames(tmp.path()), std::vector<std::string>{"target.txt"});
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The target need not exist, and empty content still creates a file.
  ASSERT_TRUE(WriteFileAtomically(tmp / "fresh.txt", "").ok());
  EXPECT_EQ(fs::file_size(tmp / "fresh.txt"), 0u);
}

TEST(WriteFileAtomically, FailureLeavesTheTargetAsItWas) {
  TempDir tmp;
  // The target is a folder: the rename cannot replace it.
  fs::create_directories(tmp / "folder" / "inside");
  EXPECT_FALSE(WriteFileAtomically(tmp / "folder", "x").ok());
  EXPECT_TRUE(fs::is_directory(tmp / "folder" / "inside"));

  // The parent is a file: no temporary file can be made.
  test::WriteFileBytes(tmp / "plain", "p");
  EXPECT_FALSE(WriteFileAtomically(tmp / "plain" / "child.txt", "x").ok());
  EXPECT_EQ(test::ReadFileBytes(tmp / "plain"), "p");

  // No name at all.
  EXPECT_FALSE(WriteFileAtomically(tmp.path() / "", "x").ok());

  // Covers all three failures above at once: a temporary file left by one of them would be a
  // further name.
  std::vector<std::string> expected{"folder", "plain"};
  EXPECT_EQ(FolderNames(tmp.path()), expected);
}

// A write that fails half way (here the process's file size limit stops it,
// which holds for root too) leaves the old file whole and no temporary file.
TEST(WriteFileAtomically, WriteFailingHalfWayKeepsTheOldFile) {
  TempDir tmp;
  const fs::path file = tmp / "settings.txt";
  test::WriteFileBytes(file, "old settings\r\n");

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. When it is ignored, the
  // write fails with an error that the code can report.
  auto saved_handler = signal(SIGXFSZ, SIG_IGN);
  // Starts as a copy so that the hard limit stays: only the soft limit is lowered, and a process
  // without privileges may raise that again.
  struct rlimit small = saved;
  // Well below the 100,000 bytes to be written but above zero, so some bytes can reach the disk
  // before the write fails.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status status = WriteFileAtomically(file, std::string(100000, 'x'));
  LineList too_big{std::string(100000, 'y')};
  // Save is held to the same promise as the direct call, on the same file.
  const Status save_status = too_big.Save(file);
  // Both settings are put back before any check, so that a failure report written to a file is not
  // cut off by the limit. No ASSERT may stand between lowering and restoring, as it would return
  // too early.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(save_status.ok());
  EXPECT_FALSE(status.error().message.empty());
  EXPECT_EQ(test::ReadFileBytes(file), "old settings\r\n");
  // Both failed writes must have removed their partial temporary files.
  EXPECT_EQ(FolderNames(tmp.path()), std::vector<std::string>{"settings.txt"});
}

}  // namespace
}  // namespace pallax
