// "Language" of the admin window against a real FTP server: which names a
// button acts on, uploads and deletes of language files and Langcat.txt.
#include "admin/language_publishing.h"

#include "admin_test_env.h"
#include "i18n/language_files.h"
#include "remote/server_files.h"

namespace pallax::test {
namespace {

// "Русский" and a line of Russian text.
const std::string kRussian = "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9";
const std::string kInstall = "\xd0\xa3\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb8\xd1\x82\xd1\x8c";

// A selected entry is taken as it is, while a typed name must be new and usable as a file name.
// The table gives either the resulting name or a part of the refusal.
TEST(LanguageNameTest, TheSelectedEntryOrAPlainNewName) {
  const std::vector<std::string> listed{"Deutsch", "Polski"};
  struct Case {
    const char* what;
    std::optional<std::string> selected;
    std::string typed;
    const char* result;   // the name acted on; nullptr: refused
    const char* message;  // part of the refusal
  };
  // The first row selects "Polski", which is in the list, and is still accepted: the "listed
  // already" check concerns typed names only, and there it ignores case.
  const Case cases[] = {
      {"selected wins over typed", std::string("Polski"), "Deutsch", "Polski", nullptr},
      {"a new typed name", std::nullopt, "Francais", "Francais", nullptr},
      {"empty", std::nullopt, "", nullptr, kNoLanguageName},
      {"listed already", std::nullopt, "Deutsch", nullptr, "listed already"},
      {"listed already in other case", std::nullopt, "DEUTSCH", nullptr, "listed already"},
      {"a path", std::nullopt, "../Modlist_Server", nullptr, "cannot be a language name"},
      {"a backslash", std::nullopt, "a\\b", nullptr, "cannot be a language name"},
      {"dots only", std::nullopt, "..", nullptr, "cannot be a language name"},
      {"a drive", std::nullopt, "C:x", nullptr, "cannot be a language name"},
      {"a line break", std::nullopt, "a\nb", nullptr, "cannot be a language name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto name = LanguageToPublish(c.selected, c.typed, listed);
    if (c.result) {
      ASSERT_TRUE(name.ok()) << name.error().message;
      EXPECT_EQ(*name, c.result);
    } else {
      ASSERT_FALSE(name.ok());
      EXPECT_NE(name.error().message.find(c.message), std::string::npos) << name.error().message;
    }
  }
}

// The publishing functions are called on a main connection that is already open. A failed connect
// ends the test here, before its body could report misleading errors.
class LanguagePublishTest : public AdminTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ctx.mainConn.Connect().ok()); }
};

// Asks for Windows-1252, which has no Cyrillic letters, so the file must be written as UTF-8 with
// a mark instead of losing text. The list changes its encoding for the same reason, as it now
// holds the Cyrillic name.
TEST_F(LanguagePublishTest, CyrillicLanguageIsByteEqualOnTheServerAndListedOnce) {
  server.WriteFile("Langcat.txt", Lines({"Deutsch"}));
  server.WriteFile("Deutsch.lang", Lines({"//InstallButton", "Mods installieren"}));
  // The empty line and the accented letter have to survive the round trip as well; the lines are
  // compared again after loading.
  const std::vector<std::string> text{"//InstallButton", kInstall, "", "//StartButton", "Caf\xc3\xa9"};
  auto list = UploadLanguage(ctx, kRussian, text, TextEncoding::Ansi1252);
  ASSERT_TRUE(list.ok()) << list.error().message;
  // Uploaded a second time (an update): still listed once.
  ASSERT_TRUE(UploadLanguage(ctx, kRussian, text, TextEncoding::Ansi1252).ok());

  // The server file and the local copy under "Admin" must both match this byte for byte, mark
  // included.
  const std::string expected = "\xEF\xBB\xBF" + Lines(text);
  EXPECT_EQ(server.ReadFile(kRussian + ".lang"), expected);
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "Admin" / (kRussian + ".txt")), expected);
  EXPECT_EQ(server.ReadFile("Langcat.txt"), "\xEF\xBB\xBF" + Lines({"Deutsch", kRussian}));
  EXPECT_EQ(server.ReadFile("Deutsch.lang"), Lines({"//InstallButton", "Mods installieren"}));

  // A client reads the list and the file as they were written.
  auto fromServer = RefreshLanguageList(ctx);
  ASSERT_TRUE(fromServer.ok() && fromServer->has_value());
  EXPECT_EQ((*fromServer)->lines(), (std::vector<std::string>{"Deutsch", kRussian}));
  // Loading reports the encoding found in the file, not the Windows-1252 that the upload asked
  // for.
  auto lang = LoadLanguageForEditing(ctx, kRussian);
  ASSERT_TRUE(lang.ok());
  EXPECT_EQ(lang->lines(), text);
  EXPECT_EQ(lang->encoding(), TextEncoding::Utf8Bom);
}

TEST_F(LanguagePublishTest, Windows1252TextStaysWithoutMark) {
  // The name is split into two literals because a hex escape takes in every hex digit that
  // follows: the "a" of "ais" would otherwise become part of the escape. "D\xc3\xa9marrer" needs
  // no split, since "m" is no hex digit.
  ASSERT_TRUE(UploadLanguage(ctx,
                             "Fran\xc3\xa7"
                             "ais",
                             {"//StartButton", "D\xc3\xa9marrer"}, TextEncoding::Ansi1252)
                  .ok());
  // Each accented letter is two bytes in the UTF-8 input and one byte on the server, c3 a9
  // becoming e9, with no mark in front.
  EXPECT_EQ(server.ReadFile("Fran\xc3\xa7"
                            "ais.lang"),
            "//StartButton\r\nD\xe9marrer\r\n");
  EXPECT_EQ(server.ReadFile("Langcat.txt"),
            "Fran\xe7"
            "ais\r\n");
}

// The new name is added at the end of the list the server holds, so entries this side never loaded
// are kept in their order.
TEST_F(LanguagePublishTest, UploadKeepsLanguagesAnotherAdminListed) {
  server.WriteFile("Langcat.txt", Lines({"Deutsch", "Polski"}));
  ASSERT_TRUE(UploadLanguage(ctx, "Cesky", {"//StartButton", "Start"}, TextEncoding::Ansi1252).ok());
  EXPECT_EQ(server.ReadFile("Langcat.txt"), Lines({"Deutsch", "Polski", "Cesky"}));
}

TEST_F(LanguagePublishTest, DeleteRemovesTheEntryAndItsOwnFile) {
  // "Deutsch" is listed twice on purpose: deleting has to remove both entries, not just the first.
  server.WriteFile("Langcat.txt", Lines({"Deutsch", "Polski", "Deutsch"}));
  server.WriteFile("Deutsch.lang", Lines({"//StartButton", "Spiel starten"}));
  server.WriteFile("Polski.lang", Lines({"//StartButton", "Start"}));
  // This is the file that an empty language name would lead to. It must outlive the deletion of
  // "Deutsch".
  server.WriteFile(".lang", "a file named by an empty name");
  auto list = DeleteLanguage(ctx, "Deutsch");
  ASSERT_TRUE(list.ok()) << list.error().message;
  EXPECT_EQ(list->lines(), std::vector<std::string>{"Polski"});
  EXPECT_EQ(server.ReadFile("Langcat.txt"), Lines({"Polski"}));
  EXPECT_FALSE(server.Exists("Deutsch.lang"));
  EXPECT_TRUE(server.Exists("Polski.lang"));
  EXPECT_TRUE(server.Exists(".lang"));
}

// The list is changed before the file is deleted. When the file is missing the call fails, but the
// list no longer offers a language that cannot be downloaded.
TEST_F(LanguagePublishTest, DeleteOfALanguageWithoutFileReportsItAfterTheListChanged) {
  server.WriteFile("Langcat.txt", Lines({"Deutsch", "Polski"}));
  auto list = DeleteLanguage(ctx, "Deutsch");
  ASSERT_FALSE(list.ok());
  EXPECT_NE(list.error().message.find("Deutsch.lang"), std::string::npos);
  EXPECT_EQ(server.ReadFile("Langcat.txt"), Lines({"Polski"}));
}

// The connection is open, so the refusals come from the names alone. The error code is checked for
// upload and delete, and the folder comparison shows that neither changed a file.
TEST_F(LanguagePublishTest, RefusedNamesTouchNothing) {
  server.WriteFile("Langcat.txt", Lines({"Deutsch"}));
  server.WriteFile("Modlist_Server.txt", Lines({"Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN"}));
  const auto before = Tree(server.dir());
  for (const std::string name : {"", "..", "../Modlist_Server", "sub/x", "a:b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(UploadLanguage(ctx, name, {"x"}, TextEncoding::Ansi1252).error().code, kLanguageNameRefused);
    EXPECT_EQ(DeleteLanguage(ctx, name).error().code, kLanguageNameRefused);
  }
  EXPECT_EQ(Tree(server.dir()), before);
}

// A missing list is a success without a value, which callers can tell apart from a failed
// transfer. The local language folder is created even then.
TEST_F(LanguagePublishTest, NoListOnTheServer) {
  auto list = RefreshLanguageList(ctx);
  ASSERT_TRUE(list.ok());
  EXPECT_FALSE(list->has_value());
  EXPECT_TRUE(fs::is_directory(LanguageFolder(ctx.state.DataDir)));
}

}  // namespace
}  // namespace pallax::test
