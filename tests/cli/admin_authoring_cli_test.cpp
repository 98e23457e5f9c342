// pallax-cli admin xvm-option and admin language against a real FTP server;
// a client's pallax-cli language then sees what the admin published.
#include <algorithm>

#include "admin_cli_fixture.h"

namespace pallax::test {
namespace {

// "Русский"
const std::string kRussian = "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9";
const std::string kInstall = "\xd0\xa3\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb8\xd1\x82\xd1\x8c";

// Adds two options to category 2 and deletes the first. The file must then equal the second
// option's lines exactly as they were, which shows that deleting does not rewrite its neighbours.
TEST_F(AdminCli, XvmOptionAddListAndDeleteKeepTheOtherOptions) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const fs::path picture = tmp / "minimap.jpg";
  WriteFileBytes(picture, "jpeg");
  // A value is given as label=text, and the blanks after the equals sign belong to the text. The
  // search text keeps its leading blanks too.
  CliRun added = Admin({"xvm-option", "add", "2", "--name", "Minimap", "--file", "minimap.xc", "--search",
                        "  \"enabled\":", "--value", "On=  \"enabled\": true,", "--value", "Off=  \"enabled\": false,",
                        "--picture", picture.string()});
  ASSERT_EQ(added.exitCode, 0) << added.out;
  EXPECT_EQ(server.ReadFile("minimap.jpg"), "jpeg");
  const LineList first = LineList::FromBytes(server.ReadFile("xvmsettings2.txt"));
  // One option takes a fixed block of 34 lines, indexes 0 to 33, with the picture's file name at
  // 25 and the last reserve line at 33. The deletion check below depends on this size.
  ASSERT_EQ(first.size(), 34u);
  EXPECT_EQ(first[25], "minimap.jpg");
  EXPECT_EQ(first[33], "RESERVE 10");

  ASSERT_EQ(
      Admin({"xvm-option", "add", "2", "--name", "Clock", "--file", "clock.xc", "--search", "c", "--value", "24h=c 24"})
          .exitCode,
      0);
  // Kept from before the deletion, as the reference for what must remain.
  const std::string both = server.ReadFile("xvmsettings2.txt");
  CliRun list = Admin({"xvm-option", "list", "2"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_TRUE(Has(list.out, "1\tMinimap")) << list.out;
  EXPECT_TRUE(Has(list.out, "2\tClock")) << list.out;

  ASSERT_EQ(Admin({"xvm-option", "delete", "2", "Minimap"}).exitCode, 0);
  const LineList bothLines = LineList::FromBytes(both);
  EXPECT_EQ(server.ReadFile("xvmsettings2.txt"),
            Lines(std::vector<std::string>(bothLines.begin() + 34, bothLines.end())));
  // The option is already gone, so a second deletion ends with exit code 1 instead of passing
  // quietly.
  EXPECT_EQ(Admin({"xvm-option", "delete", "2", "Minimap"}).exitCode, 1);
}

TEST_F(AdminCli, XvmOptionRefusalsWriteNothing) {
  ASSERT_EQ(InitServer().exitCode, 0);
  // Both files really exist, so the refusals below come from their names, which match files the
  // server keeps for other purposes, and not from a picture that cannot be found.
  WriteFileBytes(tmp / "Modlist_Server.txt", "x");
  WriteFileBytes(tmp / "12-0.jpg", "x");
  // Taken after InitServer and compared once after the loop, so a write by any row is noticed,
  // though the failure then does not tell which row made it.
  const auto before = Tree(server.dir());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // In the first row "A=s" means label A with text "s", the same as the search text, so the edit
  // would change nothing. Here exit code 2 goes with arguments turned down, and 1 with the
  // declined deletion and the language name that holds a path.
  const Case cases[] = {
      {"replacement equals the text to edit",
       {"xvm-option", "add", "1", "--name", "N", "--file", "f.xc", "--search", "s", "--value", "A=s"},
       2,
       "Not Possible: Text to edit is SAME = Text to replace"},
      {"no name",
       {"xvm-option", "add", "1", "--file", "f.xc", "--search", "s", "--value", "A=b"},
       2,
       "Missing: Name of Option ?"},
      {"a picture named as the mod list",
       {"xvm-option", "add", "1", "--name", "N", "--file", "f.xc", "--search", "s", "--value", "A=b", "--picture",
        (tmp / "Modlist_Server.txt").string()},
       2,
       "Modlist_Server.txt"},
      {"a picture named as a mod picture",
       {"xvm-option", "add", "1", "--name", "N", "--file", "f.xc", "--search", "s", "--value", "A=b", "--picture",
        (tmp / "12-0.jpg").string()},
       2,
       "12-0.jpg"},
      {"category 7", {"xvm-option", "list", "7"}, 2, "CATEGORY 1-6"},
      {"delete-all answered No", {"--no"}, 1, "nothing was deleted"},
      {"a language name with a path", {"language", "delete", "../Modlist_Server"}, 1, "does not name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "--no" alone is a marker and not a full command. That row needs the option ahead of "admin",
    // so its command line is written out here, with the password passed on standard input.
    CliRun r = c.args[0] == "--no"
                   ? Run(adminData, {"--no", "admin", "xvm-option", "delete-all", "--password-stdin"}, "admin-pw\n")
                   : Admin(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, c.message)) << r.out;
  }
  EXPECT_EQ(Tree(server.dir()), before);
}

TEST_F(AdminCli, XvmCategoriesAreShownAndWritten) {
  ASSERT_EQ(InitServer().exitCode, 0);
  // No categories have been set yet, and showing them then ends with exit code 1.
  EXPECT_EQ(Admin({"xvm-option", "categories"}).exitCode, 1);
  ASSERT_EQ(Admin({"xvm-option", "categories", "--set", "Battle", "--set", "Hangar"}).exitCode, 0);
  // Two names are given, and the file is filled up with empty lines to eight.
  EXPECT_EQ(server.ReadFile("xvmcat.txt"), Lines({"Battle", "Hangar", "", "", "", "", "", ""}));
  CliRun shown = Admin({"xvm-option", "categories"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_TRUE(Has(shown.out, "Battle\nHangar\n")) << shown.out;
}

TEST_F(AdminCli, ALanguageUploadedUnderACyrillicNameIsOfferedToAClient) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const std::string text = Lines({"//InstallButton", kInstall});
  // The file starts with a UTF-8 byte order mark. The server's and the client's copies are later
  // compared with it included, so it has to pass through once, neither dropped nor doubled.
  WriteFileBytes(tmp / "ru.txt", "\xEF\xBB\xBF" + text);
  CliRun up = Admin({"language", "upload", kRussian, (tmp / "ru.txt").string()});
  ASSERT_EQ(up.exitCode, 0) << up.out;
  // Again: an update of the same language, still listed once.
  ASSERT_EQ(Admin({"language", "upload", kRussian, (tmp / "ru.txt").string()}).exitCode, 0);
  EXPECT_EQ(server.ReadFile(kRussian + ".lang"), "\xEF\xBB\xBF" + text);
  // The list of languages carries the mark as well, and the name stands there once in spite of two
  // uploads.
  EXPECT_EQ(server.ReadFile("Langcat.txt"), "\xEF\xBB\xBF" + Lines({kRussian}));

  // The client's own commands: download, list, use.
  CliRun download = Run(clientData, {"language", "download"});
  ASSERT_EQ(download.exitCode, 0) << download.out;
  EXPECT_EQ(ReadFileBytes(clientData / "Language" / (kRussian + ".lang")), "\xEF\xBB\xBF" + text);
  CliRun list = Run(clientData, {"language", "list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_TRUE(Has(list.out, kRussian)) << list.out;

  CliRun removed = Admin({"language", "delete", kRussian});
  ASSERT_EQ(removed.exitCode, 0) << removed.out;
  EXPECT_FALSE(server.Exists(kRussian + ".lang"));
  // Deleting a language has to remove its entry here as well as its file; otherwise clients would
  // be offered a name with nothing behind it.
  EXPECT_EQ(LineList::FromBytes(server.ReadFile("Langcat.txt")).size(), 0u);
  EXPECT_EQ(Admin({"language", "delete", kRussian}).exitCode, 1);
}

TEST_F(AdminCli, TemplateOfTheLanguageInForce) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const fs::path english = tmp / "english.txt";
  CliRun made = Admin({"language", "template", english.string()});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  LineList lines;
  ASSERT_TRUE(lines.Load(english).ok());
  // The template is made of pairs, a "//" key and its text, with an empty line between groups.
  // With no language chosen, the texts are the English ones.
  const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
  EXPECT_EQ(head, (std::vector<std::string>{"//MainCat1", "Tools", "//MainCat2", "Hangars", "//MainCat", "Categories",
                                            "", "//InstallButton", "Install Mods", ""}));

  // With a language in force its texts (and its category names) are the template's.
  server.WriteFile("Langcat.txt", Lines({"Deutsch"}));
  // MainCat2 is left out on purpose: its text in the template must come out empty and not fall
  // back to the English "Hangars".
  server.WriteFile("Deutsch.lang", Lines({"//MainCat1", "Werkzeuge", "//InstallButton", "Mods installieren",
                                          "//XVM_CAT1_OPT1", "Zeilen"}));
  // Download and use run on adminData, the admin's own data folder, because the language in force
  // there decides the template's texts.
  ASSERT_EQ(Run(adminData, {"language", "download"}).exitCode, 0);
  ASSERT_EQ(Run(adminData, {"language", "use", "Deutsch"}).exitCode, 0);
  const fs::path german = tmp / "german.txt";
  ASSERT_EQ(Admin({"language", "template", german.string()}).exitCode, 0);
  ASSERT_TRUE(lines.Load(german).ok());
  EXPECT_EQ(lines[0], "//MainCat1");
  EXPECT_EQ(lines[1], "Werkzeuge");
  EXPECT_EQ(lines[3], "");  // //MainCat2 untranslated
  // Found by key, since its position depends on the entries before it; the text is the line that
  // follows. The check against end() must come before the iterator is read.
  const auto install = std::find(lines.begin(), lines.end(), "//InstallButton");
  ASSERT_NE(install, lines.end());
  EXPECT_EQ(*(install + 1), "Mods installieren");
  const auto xvm = std::find(lines.begin(), lines.end(), "//XVM_CAT1_OPT1");
  ASSERT_NE(xvm, lines.end());
  EXPECT_EQ(*(xvm + 1), "Zeilen");
}

}  // namespace
}  // namespace pallax::test
