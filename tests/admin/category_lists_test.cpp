// "Categorie Management": which names the lists refuse, and saving both lists
// against a real FTP server.
#include "admin/category_lists.h"

#include "admin_test_env.h"
#include "remote/server_files.h"

namespace pallax::test {
namespace {

// Runs CheckCategoryLists over a table. A refusal has to contain the row's messagePart, so the
// test pins the reason for the refusal and not just that there was one.
TEST(CategoryNamesTest, RefusedNamesAreNamedInTheMessage) {
  struct Case {
    const char* what;
    CategoryLists lists;
    const char* messagePart;  // nullptr: accepted
  };
  // Duplicates are found without regard to case, also beyond ASCII: the bytes c3 84 and c3 a4 are
  // a capital and a small a-umlaut in UTF-8. Membership is stricter: the single category "tools"
  // is refused although "Tools" is a category.
  const Case cases[] = {
      {"plain names", {{"Tools", "Hangars", "Sounds & Music"}, {"Hangars"}}, nullptr},
      {"no categories at all", {{}, {}}, nullptr},
      {"Latin-1 letters", {{"Ger\xc3\xa4te", "Fahrzeuge"}, {}}, nullptr},
      {"a comma", {{"Tools, misc"}, {}}, "Tools, misc"},
      {"a double quote", {{"The \"best\""}, {}}, "contains , or"},
      {"an apostrophe", {{"Tom's mods"}, {}}, "contains , or"},
      {"an empty line", {{"Tools", "", "Hangars"}, {}}, "An empty line"},
      {"a duplicate", {{"Tools", "Hangars", "Tools"}, {}}, "listed twice"},
      {"a duplicate in other case", {{"Tools", "TOOLS"}, {}}, "\"Tools\" and \"TOOLS\""},
      {"a duplicate in Latin-1 case", {{"\xc3\x84nderungen", "\xc3\xa4nderungen"}, {}}, "listed twice"},
      {"a control character", {{"Tab\there"}, {}}, "control character"},
      {"a single category that is no category", {{"Tools"}, {"Hangars"}}, "\"Hangars\" is not a category"},
      {"a single category in other case", {{"Tools"}, {"tools"}}, "not a category"},
      {"a single category twice", {{"Tools"}, {"Tools", "Tools"}}, "single category \"Tools\" is listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto problem = CheckCategoryLists(c.lists);
    if (c.messagePart == nullptr) {
      EXPECT_FALSE(problem.has_value()) << problem.value_or("");
    } else {
      ASSERT_TRUE(problem.has_value());
      EXPECT_NE(problem->find(c.messagePart), std::string::npos) << *problem;
    }
  }
  // The arguments are the new name, the single categories so far and all categories. "Hangars"
  // passes at first, is refused once "hangars" is in the single list, and "Skins" is refused
  // because it is no category.
  EXPECT_TRUE(CheckNewSingleCategory("Hangars", {}, {"Tools", "Hangars"}) == std::nullopt);
  EXPECT_TRUE(CheckNewSingleCategory("Hangars", {"hangars"}, {"Tools", "Hangars"}).has_value());
  EXPECT_TRUE(CheckNewSingleCategory("Skins", {}, {"Tools", "Hangars"}).has_value());
}

// A line break at the end adds no empty name, but an empty line in the middle is kept, which lets
// CheckCategoryLists report it instead of it vanishing silently. Both LF and CRLF end a line.
TEST(CategoryNamesTest, MemoTextBecomesOneNameALine) {
  EXPECT_EQ(CategoryLinesOfText("Tools\nHangars\n"), (std::vector<std::string>{"Tools", "Hangars"}));
  EXPECT_EQ(CategoryLinesOfText("Tools\r\n\r\nHangars"), (std::vector<std::string>{"Tools", "", "Hangars"}));
  EXPECT_TRUE(CategoryLinesOfText("").empty());
}

// Puts two lists and two mods on the server and sets startedFrom to the same lists, so a save sees
// no foreign change unless a test makes one. The main connection is not opened here.
class CategorySaveTest : public AdminTest {
 protected:
  void SetUp() override {
    server.WriteFile(kCategoryListFile, Lines({"Tools", "Old Skins", "Hangars"}));
    server.WriteFile(kSingleCategoriesFile, Lines({"Hangars"}));
    // The third field is the mod's category. "Camo" is the one mod in "Old Skins", so dropping
    // that category affects exactly this mod, while "Hangars" has none.
    server.WriteFile(kServerModListFile, Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                                "Camo,7,Old Skins,01.01.2026 11:00:00,Optional=JA"}));
    // What the page started from: the lists the start-up downloaded.
    startedFrom = CategoryLists{{"Tools", "Old Skins", "Hangars"}, {"Hangars"}};
  }
  CategoryLists startedFrom;
};

// Reorders the categories and adds one, then follows the result to each place that holds it: both
// server files, the shared state, the catalogue, the admin page and the local copy.
TEST_F(CategorySaveTest, SavesBothListsAndRefreshesTheCatalogue) {
  const CategoryLists wanted{{"Hangars", "Tools", "Old Skins", "Sounds"}, {"Hangars", "Sounds"}};
  PressSaveCategoryLists(ctx, host, catalogue, startedFrom, wanted);
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Hangars", "Tools", "Old Skins", "Sounds"}));
  EXPECT_EQ(server.ReadFile(kSingleCategoriesFile), Lines({"Hangars", "Sounds"}));
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{"OK"});
  EXPECT_TRUE(prompter.confirms().empty());  // every mod keeps its category
  EXPECT_EQ(ctx.state.CategoryList.lines(), wanted.categories);
  EXPECT_EQ(ctx.state.SingleCategories.lines(), wanted.single);
  ASSERT_TRUE(catalogue.shownCategories.has_value());
  EXPECT_EQ(catalogue.shownCategories->lines(), wanted.categories);
  EXPECT_EQ(host.pageLists, wanted);
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / kCategoryListFile), server.ReadFile(kCategoryListFile));
  // The order matters: the window is disabled during the save and enabled again before the end of
  // the work is reported.
  EXPECT_EQ(host.events, (std::vector<std::string>{"window:off", "window:on", "finished"}));
}

// "Tools" and "tools" differ only in case, which is enough for a refusal. The empty STOR and RETR
// lists show that no file was sent or read.
TEST_F(CategorySaveTest, RefusedNamesWriteNothing) {
  PressSaveCategoryLists(ctx, host, catalogue, startedFrom, CategoryLists{{"Tools", "tools"}, {}});
  ASSERT_EQ(prompter.informs().size(), 1u);
  EXPECT_NE(prompter.informs()[0].find("listed twice"), std::string::npos);
  EXPECT_TRUE(ServerCommands(server, "STOR").empty());
  EXPECT_TRUE(ServerCommands(server, "RETR").empty());  // refused before the server is asked
}

// Presses save twice with the same lists, declining the question first and accepting it second.
// Dropping "Old Skins" would leave "Camo" without its category, so the user is asked before
// anything is written.
TEST_F(CategorySaveTest, ModsThatWouldLoseTheirCategoryAreNamedFirst) {
  const CategoryLists wanted{{"Tools", "Hangars"}, {"Hangars"}};
  prompter.Answer({false});
  PressSaveCategoryLists(ctx, host, catalogue, startedFrom, wanted);
  ASSERT_EQ(prompter.confirms().size(), 1u);
  // Name, number and category all come from the mod list line on the server.
  EXPECT_NE(prompter.confirms()[0].find("Camo (7): Old Skins"), std::string::npos) << prompter.confirms()[0];
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Old Skins", "Hangars"}));
  EXPECT_TRUE(prompter.errors().empty());  // declining is no error
  EXPECT_TRUE(prompter.informs().empty());

  // startedFrom can be used again because the declined save left the server's lists as they were.
  prompter.Answer({true});
  PressSaveCategoryLists(ctx, host, catalogue, startedFrom, wanted);
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars"}));
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{"OK"});
}

// The server has a fourth category that startedFrom lacks, so the save must stop although the
// wanted lists themselves are valid. Otherwise "Mine" would replace the other admin's entry.
TEST_F(CategorySaveTest, ListsChangedByAnotherAdminAreNotOverwritten) {
  server.WriteFile(kCategoryListFile, Lines({"Tools", "Old Skins", "Hangars", "Another admin's"}));
  const auto before = Tree(server.dir());
  PressSaveCategoryLists(ctx, host, catalogue, startedFrom,
                         CategoryLists{{"Tools", "Old Skins", "Hangars", "Mine"}, {"Hangars"}});
  // Compares the whole server folder, so a stray temporary or half-written file would fail the
  // test too.
  EXPECT_EQ(Tree(server.dir()), before);
  ASSERT_EQ(prompter.errors().size(), 1u);
  EXPECT_NE(prompter.errors()[0].find("changed since this page loaded them"), std::string::npos);
  // The page now starts from the server's lists.
  ASSERT_TRUE(host.pageLists.has_value());
  EXPECT_EQ(host.pageLists->categories, (std::vector<std::string>{"Tools", "Old Skins", "Hangars", "Another admin's"}));
}

// SaveCategoryLists takes an edit function instead of finished lists. The edit is applied to what
// the server holds at that moment, so "Another admins" survives although this side never loaded
// it.
TEST_F(CategorySaveTest, TheConsolesEditWorksOnTheFreshLists) {
  server.WriteFile(kCategoryListFile, Lines({"Tools", "Old Skins", "Hangars", "Another admins"}));
  auto saved = SaveCategoryLists(ctx, [](CategoryLists& lists) {
    lists.categories.push_back("Sounds");
    lists.single.push_back("Sounds");
    return Status();
  });
  // Not connected yet: the save says so instead of writing.
  ASSERT_FALSE(saved.ok());
  // SaveCategoryLists expects an open connection, whereas PressSaveCategoryLists works in the
  // other tests without one being opened first.
  const Status connected = ctx.mainConn.Connect();
  ASSERT_TRUE(connected.ok()) << connected.error().message;
  saved = SaveCategoryLists(ctx, [](CategoryLists& lists) {
    lists.categories.push_back("Sounds");
    lists.single.push_back("Sounds");
    return Status();
  });
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Old Skins", "Hangars", "Another admins", "Sounds"}));
  EXPECT_EQ(server.ReadFile(kSingleCategoriesFile), Lines({"Hangars", "Sounds"}));
}

// Covers a server that has no single category file yet: the save has to create it rather than fail
// on reading it.
TEST_F(CategorySaveTest, AMissingSingleListIsCreated) {
  ASSERT_TRUE(fs::remove(server.path(kSingleCategoriesFile)));
  // A missing file counts as an empty list. With "Hangars" still in startedFrom, the page's start
  // would no longer agree with the server.
  startedFrom.single.clear();
  PressSaveCategoryLists(ctx, host, catalogue, startedFrom, CategoryLists{startedFrom.categories, {"Tools"}});
  EXPECT_EQ(server.ReadFile(kSingleCategoriesFile), Lines({"Tools"}));
  // The category list was unchanged, so it was not uploaded again.
  for (const auto& stored : ServerCommands(server, "STOR")) {
    // rfind with position 0 can match only at the very start, so this is a prefix test on the name
    // that was stored.
    EXPECT_EQ(stored.rfind("SC.txt", 0), 0u) << stored;
  }
}

}  // namespace
}  // namespace pallax::test
