// Every community's text through the real pallax-cli: server files in the
// code page of a Russian or Polish Windows system read with that code page
// (chosen by the locale or by the setting), text outside an admin's code page
// written without loss, and the console's input files in UTF-8 (with or
// without byte order mark) or in the code page.
#include <gtest/gtest.h>

#include "admin/server_messages.h"
#include "cli/admin_cli_fixture.h"
#include "core/encoding.h"
#include "support/road_fixture.h"

namespace pallax::test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// A catalogue, its mod names and the start message in one script, as the
// server holds them (code page bytes) and as they must be printed (UTF-8).
struct Script {
  std::string category, tool, marker, message;
};

Script Cyrillic() {
  // "Прицелы", "Инструмент", "Маркеры", "Привет всем"
  return {"\xD0\x9F\xD1\x80\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBB\xD1\x8B",
          "\xD0\x98\xD0\xBD\xD1\x81\xD1\x82\xD1\x80\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82",
          "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xBA\xD0\xB5\xD1\x80\xD1\x8B",
          "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xB2\xD1\x81\xD0\xB5\xD0\xBC"};
}

Script Polish() {
  // "Celowniki Łódź", "Narzędzie", "Dźwięk", "Cześć wszystkim"
  return {"Celowniki \xC5\x81\xC3\xB3\x64\xC5\xBA", "Narz\xC4\x99\x64zie", "D\xC5\xBAwi\xC4\x99k",
          "Cze\xC5\x9B\xC4\x87 wszystkim"};
}

std::string InCodePage(const std::string& utf8, int codePage) {
  auto bytes = Utf8ToCodePage(utf8, codePage);
  if (!bytes) throw std::runtime_error("not in the code page: " + utf8);
  return *bytes;
}

class CodePageCli : public ::testing::Test {
 protected:
  CliRun Run(const std::vector<std::string>& args, const Env& env) {
    std::vector<std::string> full{PALLAX_CLI_BINARY, "--data-dir", road.dataDir().string(), "--profile",
                                  road.profile().string()};
    full.insert(full.end(), args.begin(), args.end());
    return RunConsole(full, "/dev/null", road.tmp() / "cli-output.txt", road.xdg(), env);
  }

  // The road catalogue with every name in `script`, written in codePage.
  void WriteCatalogue(const Script& script, int codePage) {
    auto cp = [&](const std::string& s) { return InCodePage(s, codePage); };
    road.server().WriteFile(kCategoryListFile, Lines({cp(script.category), "Hangars"}));
    road.server().WriteFile(
        kServerModListFile,
        Lines({cp(script.tool) + ",1," + cp(script.category) + ",01.01.2026 10:00:00,Optional=NEIN",
               cp(script.marker) + ",2," + cp(script.category) + ",01.01.2026 11:00:00,Optional=NEIN"}));
    road.server().WriteFile(kStartMessageFile, Lines({cp(script.message), "ALLOW"}));
  }

  RoadFixture road;
};

TEST_F(CodePageCli, ServerFilesInTheCodePageOfTheLocaleOrTheSettingAreReadInIt) {
  struct Case {
    const char* name;
    Script script;
    int codePage;
    Env env;
    std::optional<std::string> setting;  // "settings set codepage=..." before the sync
  };
  const Case cases[] = {
      {"Russian server, Russian locale", Cyrillic(), 1251, {{"LANG", "ru_RU.UTF-8"}}, std::nullopt},
      {"Russian server, LC_ALL over LANG",
       Cyrillic(),
       1251,
       {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "uk_UA.UTF-8"}},
       std::nullopt},
      {"Russian server, English locale, setting 1251", Cyrillic(), 1251, {}, "1251"},
      {"Polish server, Polish locale", Polish(), 1250, {{"LANG", "pl_PL.UTF-8"}}, std::nullopt},
      {"Polish server, Russian locale, setting 1250", Polish(), 1250, {{"LANG", "ru_RU.UTF-8"}}, "1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(road.dataDir() / "Modlist_Local.txt");
    fs::remove(road.dataDir() / "CodePage.txt");
    WriteCatalogue(c.script, c.codePage);
    if (c.setting) {
      const CliRun set = Run({"settings", "set", "codepage=" + *c.setting}, c.env);
      ASSERT_EQ(set.exitCode, 0) << set.out;
      EXPECT_TRUE(Has(set.out, "Code page: " + *c.setting + " (set)")) << set.out;
    } else {
      const CliRun shown = Run({"settings"}, c.env);
      EXPECT_TRUE(Has(shown.out, "Code page: " + std::to_string(c.codePage) + " (from the locale)")) << shown.out;
    }

    const CliRun sync = Run({"sync"}, c.env);
    ASSERT_EQ(sync.exitCode, 0) << sync.out;
    EXPECT_TRUE(Has(sync.out, "---- Server Message ----\n" + c.script.message + "\n")) << sync.out;

    const CliRun list = Run({"list", "--format", "tsv"}, c.env);
    ASSERT_EQ(list.exitCode, 0) << list.out;
    EXPECT_TRUE(Has(list.out, "1\t" + c.script.tool + "\t" + c.script.category + "\t")) << list.out;
    EXPECT_TRUE(Has(list.out, "2\t" + c.script.marker + "\t" + c.script.category + "\t")) << list.out;
    const CliRun byCategory = Run({"list", "--category", c.script.category}, c.env);
    ASSERT_EQ(byCategory.exitCode, 0) << byCategory.out;
    EXPECT_TRUE(Has(byCategory.out, c.script.tool)) << byCategory.out;
  }
}

// The code page setting lives beside Settings.txt, which keeps its layout;
// "auto" gives the choice back to the locale.
TEST_F(CodePageCli, TheSettingOverridesTheLocaleUntilItIsSetBackToAuto) {
  const Env russian{{"LANG", "ru_RU.UTF-8"}};
  const std::string settingsBefore = ReadFileBytes(road.dataDir() / "Settings.txt");
  ASSERT_EQ(Run({"settings", "set", "codepage=1250"}, russian).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(road.dataDir() / "CodePage.txt"), "1250\r\n");
  EXPECT_EQ(ReadFileBytes(road.dataDir() / "Settings.txt"), settingsBefore);
  EXPECT_TRUE(Has(Run({"settings"}, russian).out, "Code page: 1250 (set)"));

  const CliRun back = Run({"settings", "set", "codepage=auto"}, russian);
  ASSERT_EQ(back.exitCode, 0) << back.out;
  EXPECT_FALSE(fs::exists(road.dataDir() / "CodePage.txt"));
  EXPECT_TRUE(Has(back.out, "Code page: 1251 (from the locale)")) << back.out;

  for (const char* bad : {"codepage=65001", "codepage=cp1251", "codepage="}) {
    const CliRun refused = Run({"settings", "set", bad}, russian);
    EXPECT_EQ(refused.exitCode, 2) << bad << "\n" << refused.out;
  }
}

// A message with line breaks is printed with them; other control characters
// are still replaced.
TEST_F(CodePageCli, LineBreaksInsideAMessageArePrintedAsLineBreaks) {
  const CliRun start = Run({"start-game"}, {});
  EXPECT_EQ(start.exitCode, 1) << start.out;
  EXPECT_TRUE(Has(start.out, "WorldOfTanks.exe)\n\nWrong Game Path?\n")) << start.out;
  EXPECT_FALSE(Has(start.out, "?Wrong")) << start.out;
}

class CodePageAdminCli : public AdminCli {};

// An admin whose code page is 1252 adds a Cyrillic category: the server's
// list is written as UTF-8 with byte order mark, never with '?', and a
// client with another code page reads it back exactly.
TEST_F(CodePageAdminCli, ACategoryOutsideTheAdminsCodePageReachesTheNextClientExactly) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const std::string sights = Cyrillic().category;
  const CliRun added = Admin({"categories", "--add", sights});
  ASSERT_EQ(added.exitCode, 0) << added.out;
  EXPECT_TRUE(Has(added.out, sights)) << added.out;
  const std::string onServer = server.ReadFile(kCategoryListFile);
  EXPECT_EQ(onServer, "\xEF\xBB\xBF" + Lines({"Tools", "Hangars", sights}));

  // A client on a Polish system (code page 1250) reads the list after its start-up.
  const CliRun sync = Run(clientData, {"sync"}, "", {}, {{"LANG", "pl_PL.UTF-8"}});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  LineList mirrored;
  ASSERT_TRUE(mirrored.Load(clientData / kCategoryListFile).ok());
  EXPECT_EQ(mirrored.lines(), (std::vector<std::string>{"Tools", "Hangars", sights}));

  // Within the code page the list is a code page file: on a list without
  // byte order mark a Russian admin adds a Cyrillic name, and the list is
  // Windows-1251, which a Russian client reads back exactly.
  server.WriteFile(kCategoryListFile, Lines({"Tools", "Hangars"}));
  const std::string markers = Cyrillic().marker;
  const Env ru{{"LANG", "ru_RU.UTF-8"}};
  const CliRun russian =
      Run(adminData, {"admin", "categories", "--add", markers, "--password-stdin"}, "admin-pw\n", {}, ru);
  ASSERT_EQ(russian.exitCode, 0) << russian.out;
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars", InCodePage(markers, 1251)}));
  ASSERT_EQ(Run(clientData, {"sync"}, "", {}, ru).exitCode, 0);
  const CliRun listed = Run(clientData, {"list", "--category", markers}, "", {}, ru);
  EXPECT_EQ(listed.exitCode, 0) << listed.out;
  EXPECT_FALSE(Has(listed.out, "?")) << listed.out;
}

// The console's input files: UTF-8 with and without byte order mark and the
// code page; the message reaches the server without loss and is printed with
// its line breaks.
TEST_F(CodePageAdminCli, InputFilesInUtf8OrTheCodePageReachTheServerAsWritten) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const std::string german =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus M\xC3\xBCnchen";  // Grüße aus München
  const std::string russian = Cyrillic().message;
  struct Case {
    const char* name;
    std::string fileBytes;
    std::vector<std::string> lines;
    std::string onServer;  // the start message file as the server holds it (admin code page 1252)
  };
  const Case cases[] = {
      {"UTF-8",
       Lines({german, "Zweite Zeile"}),
       {german, "Zweite Zeile"},
       Lines({InCodePage(german, 1252), "Zweite Zeile", "ALLOW"})},
      // The server's file keeps its own encoding (here the code page), not the input file's.
      {"UTF-8 with byte order mark",
       "\xEF\xBB\xBF" + Lines({german, "Zweite Zeile"}),
       {german, "Zweite Zeile"},
       Lines({InCodePage(german, 1252), "Zweite Zeile", "ALLOW"})},
      {"Windows-1252",
       Lines({InCodePage(german, 1252), "Zweite Zeile"}),
       {german, "Zweite Zeile"},
       Lines({InCodePage(german, 1252), "Zweite Zeile", "ALLOW"})},
      {"UTF-8 outside the code page",
       Lines({russian, "Zweite Zeile"}),
       {russian, "Zweite Zeile"},
       "\xEF\xBB\xBF" + Lines({russian, "Zweite Zeile", "ALLOW"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp / "message.txt";
    WriteFileBytes(file, c.fileBytes);
    const CliRun set = Admin({"message", "set", file.string()});
    ASSERT_EQ(set.exitCode, 0) << set.out;
    EXPECT_EQ(server.ReadFile(kStartMessageFile), c.onServer);
    EXPECT_TRUE(Has(set.out, "  " + c.lines[0] + "\n  " + c.lines[1] + "\n")) << set.out;

    const fs::path donors = tmp / "donors.txt";
    WriteFileBytes(donors, c.fileBytes);
    ASSERT_EQ(Admin({"donors", "--set", donors.string()}).exitCode, 0);
    LineList donorList = LineList::FromBytes(server.ReadFile(kDonationFile));
    EXPECT_EQ(donorList.lines(), c.lines);
    EXPECT_EQ(server.ReadFile(kDonationFile).find('?'), std::string::npos);
  }
}

}  // namespace
}  // namespace pallax::test
