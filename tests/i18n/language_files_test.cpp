// The language list and the language files: the name rule, "Download all
// Languages" and the download of one language against a real FTP server.
#include "i18n/language_files.h"

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "language_test_env.h"

namespace pallax::test {
namespace {

// Each name goes through both the rule and the path builder, which must agree: LanguageFilePath
// gives a path exactly for the names IsPlainLanguageName accepts.
TEST(LanguageNames, OnlyPlainNamesBecomeFileNames) {
  struct Case {
    const char* name;
    bool plain;
  };
  // Refused are the empty name, names made only of dots and blanks, both slashes, the colon and
  // control characters including 0x7f. A leading dot, inner blanks, brackets and UTF-8 bytes are
  // fine. The literal with \xA7 is split because a hex escape takes in all hex digits that follow,
  // and the "a" of "ais" would be one.
  const Case cases[] = {
      {"Deutsch", true},
      {"English", true},
      {"Fran\xC3\xA7"
       "ais",
       true},
      {"\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", true},  // Russian
      {"Portugues (Brasil)", true},
      {".hidden", true},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {". .", false},
      {" ", false},
      {"../Deutsch", false},
      {"..\\Deutsch", false},
      {"sub/Deutsch", false},
      {"/etc/passwd", false},
      {"C:Deutsch", false},
      {"Deutsch\t", false},
      {"Deu\ntsch", false},
      {"Deutsch\x7f", false},
  };
  TempDir tmp("pallax-lang-names");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    EXPECT_EQ(IsPlainLanguageName(c.name), c.plain);
    auto path = LanguageFilePath(tmp.path(), c.name);
    EXPECT_EQ(path.ok(), c.plain);
    if (path.ok()) {
      // The parent must be the Language folder itself, so the name has added no folder level of
      // its own.
      EXPECT_EQ(path->parent_path(), tmp / "Language");
      EXPECT_EQ(path->filename().string(), std::string(c.name) + ".lang");
    } else {
      EXPECT_EQ(path.error().code, kLanguageBadName);
    }
  }
}

TEST(LanguageNames, HostileNamesOfAListAreSkippedWithALogLine) {
  Log log;
  const LineList list{"Deutsch", "../evil", "", "a/b", "English", "..", "C:x"};
  // The names that pass keep their list order; sorting is a separate step.
  EXPECT_EQ(PlainLanguageNames(list, log), (std::vector<std::string>{"Deutsch", "English"}));
  for (const char* skipped : {"../evil", "", "a/b", "..", "C:x"}) {
    EXPECT_TRUE(log.Contains(std::string("WARNING! Language name skipped (not a plain file name): ") + skipped))
        << skipped;
  }
}

TEST(LanguageNames, SortedAlphabeticallyWithoutRegardToCase) {
  // By plain byte order Zulu would come before espanol and polski, because capitals have lower
  // codes. Its place after polski in the result shows that case is ignored.
  std::vector<std::string> names{"polski",
                                 "English",
                                 "Deutsch",
                                 "\xC3\x89"
                                 "ire",
                                 "espanol",
                                 "Zulu"};
  SortLanguageNames(names);
  // The name with the accented capital comes after Zulu: its first byte 0xC3 lies above the ASCII
  // letters, and it is not treated as a plain E.
  EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "English", "espanol", "polski", "Zulu",
                                             "\xC3\x89"
                                             "ire"}));
}

TEST(DownloadAllLanguages, FetchesTheListAndEveryListedFileAndSortsTheNames) {
  LanguageEnv env;
  env.server.WriteFile("Langcat.txt", Lines({"Polski", "English", "Deutsch"}));
  // The byte order mark makes the byte comparison below stricter: a download that decoded and
  // rewrote the text could lose it.
  env.server.WriteFile("Polski.lang", "\xEF\xBB\xBF" + Lines({"//InstallButton", "Zainstaluj"}));
  env.server.WriteFile("English.lang", Lines({"//InstallButton", "Install Mods"}));
  env.server.WriteFile("Deutsch.lang", Lines({"//InstallButton", "Installieren"}));

  const LanguageListDownload result = DownloadAllLanguages(env.ctx);
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  EXPECT_TRUE(result.listFound);
  ASSERT_TRUE(result.entries.has_value());
  // Only the returned names are sorted. Langcat.txt on disk keeps the server's order, as the last
  // check of this test shows.
  EXPECT_EQ(*result.entries, (std::vector<std::string>{"Deutsch", "English", "Polski"}));
  // The local copies are the server's bytes.
  for (const char* file : {"Langcat.txt", "Polski.lang", "English.lang", "Deutsch.lang"}) {
    EXPECT_EQ(ReadFileBytes(env.languageDir() / file), env.server.ReadFile(file)) << file;
  }
  // The start-up reads the local list in list order.
  EXPECT_EQ(ReadLocalLanguageList(env.ctx.state.DataDir, env.ctx.log),
            (std::vector<std::string>{"Polski", "English", "Deutsch"}));
}

TEST(DownloadAllLanguages, HostileNamesInTheListReachNoFile) {
  LanguageEnv env;
  // The server keeps files where the hostile names would lead.
  env.server.WriteFile("Langcat.txt", Lines({"Deutsch", "../evil", "..", "sub/inner", "C:drive", ""}));
  env.server.WriteFile("Deutsch.lang", Lines({"//InstallButton", "Installieren"}));
  env.server.WriteFile("../evil.lang", Lines({"//InstallButton", "evil"}));
  env.server.WriteFile("sub/inner.lang", Lines({"//InstallButton", "inner"}));
  // The name ".." with ".lang" appended gives "...lang", so this is the file that entry would ask
  // for.
  env.server.WriteFile("...lang", Lines({"//InstallButton", "dots"}));
  // Taken after the server files are written and without the data folder, so a difference in the
  // later comparison can only come from the download.
  const auto outside = Tree(env.tmp.path(), {env.ctx.state.DataDir});

  const LanguageListDownload result = DownloadAllLanguages(env.ctx);
  // Skipped names do not count as a failure: five of the six list lines are dropped and the status
  // is still ok.
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  ASSERT_TRUE(result.entries.has_value());
  EXPECT_EQ(*result.entries, (std::vector<std::string>{"Deutsch"}));
  // Only the list and the one plain language arrived, inside the Language folder.
  EXPECT_EQ(Tree(env.ctx.state.DataDir),
            (std::map<std::string, std::string>{{"Language/", ""},
                                                {"Language/Langcat.txt", env.server.ReadFile("Langcat.txt")},
                                                {"Language/Deutsch.lang", env.server.ReadFile("Deutsch.lang")}}));
  EXPECT_EQ(Tree(env.tmp.path(), {env.ctx.state.DataDir}), outside);
  for (const char* name : {"../evil", "..", "sub/inner", "C:drive", ""}) {
    EXPECT_TRUE(env.ctx.log.Contains(std::string("WARNING! Language name skipped (not a plain file name): ") + name))
        << name;
  }
}

TEST(DownloadAllLanguages, NoListOnTheServerKeepsTheSelector) {
  struct Case {
    const char* name;
    std::optional<std::string> list;
  };
  // An empty string puts a list of zero bytes on the server, while nullopt puts none there. Both
  // must give the same result.
  for (const Case& c : {Case{"missing", std::nullopt}, Case{"empty", std::string()}}) {
    SCOPED_TRACE(c.name);
    LanguageEnv env;
    if (c.list) env.server.WriteFile("Langcat.txt", *c.list);
    const LanguageListDownload result = DownloadAllLanguages(env.ctx);
    // The status is ok although nothing was found, so a caller has to look at listFound as well.
    // entries stays unset rather than empty, which lets the caller keep the names already in the
    // selector.
    EXPECT_TRUE(result.status.ok());
    EXPECT_FALSE(result.listFound);
    EXPECT_FALSE(result.entries.has_value());
    EXPECT_TRUE(fs::is_directory(env.languageDir()));  // the folder is made first
    EXPECT_FALSE(fs::exists(env.languageDir() / "Langcat.txt"));
  }
}

TEST(DownloadAllLanguages, AMissingLanguageFileEndsTheDownloadThere) {
  LanguageEnv env;
  env.server.WriteFile("Langcat.txt", Lines({"Polski", "Deutsch", "English"}));
  env.server.WriteFile("Polski.lang", Lines({"//InstallButton", "Zainstaluj"}));
  // This file is on the server, so its absence from the Language folder at the end proves that the
  // run stopped at Deutsch and did not go on to the next name.
  env.server.WriteFile("English.lang", Lines({"//InstallButton", "Install Mods"}));
  // An old copy of Deutsch stays when the new one cannot be had.
  WriteFileBytes(env.languageDir() / "Deutsch.lang", "old");

  const LanguageListDownload result = DownloadAllLanguages(env.ctx);
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(result.status.error().code, kLanguageDownload);
  EXPECT_NE(result.status.error().message.find("Deutsch.lang"), std::string::npos) << result.status.error().message;
  ASSERT_TRUE(result.entries.has_value());
  // The name whose file failed is already in the list, because a name is kept even when its own
  // download does not succeed.
  EXPECT_EQ(*result.entries, (std::vector<std::string>{"Polski", "Deutsch"}));  // unsorted, up to the failure
  EXPECT_EQ(ReadFileBytes(env.languageDir() / "Deutsch.lang"), "old");
  EXPECT_FALSE(fs::exists(env.languageDir() / "English.lang"));
}

TEST(DownloadAllLanguages, NoServerIsAFailureNotAnEmptyList) {
  LanguageEnv env;
  // Stopped before the first connection, so this tells an unreachable server from a missing list:
  // the former is an error with its own code, the latter an ok status with listFound false.
  env.server.Stop();
  const LanguageListDownload result = DownloadAllLanguages(env.ctx);
  EXPECT_FALSE(result.status.ok());
  EXPECT_EQ(result.status.error().code, kLanguageNoConnection);
  EXPECT_FALSE(result.entries.has_value());
}

TEST(DownloadLanguageFile, ReadsTheFileInItsEncoding) {
  LanguageEnv env;
  const std::string polish = "Zainstaluj \xC5\x82\xC4\x85";
  // FF FE is the UTF-16 little endian byte order mark, and the text after it is converted to
  // match. The two Polish letters lie outside ASCII, so a wrong decoding would show in the
  // comparison.
  env.server.WriteFile("Polski.lang", "\xFF\xFE" + Utf8ToUtf16(Lines({"//InstallButton", polish}), false));
  auto lines = DownloadLanguageFile(env.ctx, "Polski");
  ASSERT_TRUE(lines.ok()) << lines.error().message;
  // The lines come back as UTF-8 and without the mark, while encoding() still tells what the file
  // was stored in.
  EXPECT_EQ(lines->lines(), (std::vector<std::string>{"//InstallButton", polish}));
  EXPECT_EQ(lines->encoding(), TextEncoding::Utf16LeBom);
}

TEST(DownloadLanguageFile, RefusesHostileNamesAndReportsMissingFiles) {
  LanguageEnv env;
  env.server.WriteFile("../evil.lang", "x");
  // The snapshot covers the data folder too, so a refused name may not even leave a new Language
  // folder behind.
  const auto before = Tree(env.tmp.path());
  for (const char* name : {"../evil", "..", "", "a\\b"}) {
    SCOPED_TRACE(name);
    auto lines = DownloadLanguageFile(env.ctx, name);
    ASSERT_FALSE(lines.ok());
    // The code separates a name refused by the rule from a transfer that failed, which is
    // kLanguageDownload below.
    EXPECT_EQ(lines.error().code, kLanguageBadName);
  }
  EXPECT_EQ(Tree(env.tmp.path()), before);

  // A plain name passes the rule and fails only at the transfer, so the message names the file,
  // and no empty or partial copy may remain.
  auto missing = DownloadLanguageFile(env.ctx, "Klingon");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, kLanguageDownload);
  EXPECT_NE(missing.error().message.find("Klingon.lang"), std::string::npos);
  EXPECT_FALSE(fs::exists(env.languageDir() / "Klingon.lang"));
}

}  // namespace
}  // namespace pallax::test
