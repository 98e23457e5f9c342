/*
 * Tests how comma-separated catalogue lines are split and matched, how a mod id becomes paths in
 * the local mirror, and how mod lists and categories get from the server into the context. The
 * parsing tests are plain calls on literal strings, and the path tests work in a temporary folder.
 * The loading tests run against the loopback server of a CatalogueEnv and pass through several
 * states in a row. Their later steps rely on files and lists that earlier steps left behind, so
 * the blocks must keep their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue_files.h"
#include "catalogue/fields.h"
#include "catalogue/mirror.h"
#include "catalogue_test_env.h"

namespace pallax {
namespace {

using test::CatalogueEnv;
using test::Lines;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using Fields = std::vector<std::string>;

// An empty field takes no place in the result, so a field's index depends on how many non-empty
// fields stand before it. A quoted stretch ends only at the same quote character that opened it,
// and the quotes stay in the output. In "It's,a,b's,c" the first apostrophe opens a stretch, the
// one in "b's" closes it, and only the comma after that splits, which gives two fields.
TEST(SplitFields, FollowsTheFieldRule) {
  struct Case {
    const char* what;
    std::string line;
    Fields want;
  };
  const Case cases[] = {
      {"five plain fields", "Tank Icons,12,Icons,03.04.2018 12:00:01,Optional=NEIN",
       {"Tank Icons", "12", "Icons", "03.04.2018 12:00:01", "Optional=NEIN"}},
      {"empty second field drops out: category moves to field 1", "Crosshair,,Sights,01.01.2018,Optional=JA",
       {"Crosshair", "Sights", "01.01.2018", "Optional=JA"}},
      {"empty name: id moves to field 0", ",7,Sights,d,Optional=NEIN", {"7", "Sights", "d", "Optional=NEIN"}},
      {"double-quoted name keeps its comma and quotes", "\"Big, Red\",3,Cat,v,Optional=NEIN",
       {"\"Big, Red\"", "3", "Cat", "v", "Optional=NEIN"}},
      {"apostrophe stretch inside a field runs to the next apostrophe", "It's,a,b's,c",
       {"It's,a,b's", "c"}},
      {"unclosed quote runs to the end", "a,'b,c,d", {"a", "'b,c,d"}},
      {"a double quote inside an apostrophe stretch is plain", "'x\"y,z',w", {"'x\"y,z'", "w"}},
      {"quote characters alone are a field", "\"\",x", {"\"\"", "x"}},
      {"blanks stay", " a , b ,  ", {" a ", " b ", "  "}},
      {"line breaks at the start of a field are skipped", "\r\na,\n\rb,\r\n", {"a", "b"}},
      {"a line break after the start stays", "a\r\nb,c", {"a\r\nb", "c"}},
      {"leading, trailing and repeated commas", ",,a,,,b,,", {"a", "b"}},
      {"empty line", "", {}},
      {"letter case kept", "ABC,abc", {"ABC", "abc"}},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text names the row
    // that failed.
    EXPECT_EQ(SplitFields(c.line), c.want) << c.what;
  }
}

TEST(ModLine, NeedsFiveFieldsAndReadsTheFlag) {
  auto normal = ParseModLine("Name,12,Cat,v1,Optional=NEIN");
  // ASSERT stops the test here, because the following lines dereference the optional.
  ASSERT_TRUE(normal.has_value());
  EXPECT_EQ(normal->id, "12");
  EXPECT_EQ(normal->category, "Cat");
  EXPECT_EQ(normal->version, "v1");
  EXPECT_TRUE(normal->IsNormal());

  auto optional = ParseModLine("Name,12,Cat,v1,Optional=JA");
  ASSERT_TRUE(optional.has_value());
  EXPECT_FALSE(optional->IsNormal());
  // The flag is compared whole, with letter case.
  EXPECT_FALSE(ParseModLine("Name,12,Cat,v1,Optional=nein")->IsNormal());
  EXPECT_FALSE(ParseModLine("Name,12,Cat,v1,Optional=NEIN ")->IsNormal());

  // The count is taken after empty fields have dropped out. This line has four commas but leaves
  // only "12", "Cat", "v1" and the flag, so it is refused just like the line that is cut short
  // below.
  EXPECT_FALSE(ParseModLine(",12,Cat,v1,Optional=NEIN").has_value());
  EXPECT_FALSE(ParseModLine("Name,12,Cat,v1").has_value());

  // The flag is found by its "Optional=" prefix, not by its position, so it is still found in a
  // shifted line of four fields. The first match wins, and the prefix must match in letter case.
  EXPECT_EQ(OptionalFlagByName({"a", "Optional=JA", "Optional=NEIN"}), std::optional<std::string>("JA"));
  EXPECT_EQ(OptionalFlagByName({"12", "Cat", "v", "Optional=NEIN"}), std::optional<std::string>("NEIN"));
  EXPECT_EQ(OptionalFlagByName({"a", "optional=JA"}), std::nullopt);
}

// The lookup compares field 0 with the entry and field 2 with the category, then returns field 1.
// Icons/Icons fits ids 11 and 13, and the later line gives 13. The line with the empty name splits
// into "14", "Icons", "v" and the flag, so 14/v returns "Icons". The lookup therefore accepts
// four-field lines that ParseModLine refuses.
TEST(ModIdForSelection, MatchesNameAndCategoryLastLineWins) {
  const LineList local{
      "Icons,10,Sights,v,Optional=NEIN",
      "Icons,11,Icons,v,Optional=NEIN",
      "Marks,12,Icons,v,Optional=JA",
      "Icons,13,Icons,v2,Optional=NEIN",
      ",14,Icons,v,Optional=NEIN",  // empty name: fields shift, no match for "Icons"
  };
  struct Case {
    std::string entry, category;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Icons", "Icons", "13"},
      {"Icons", "Sights", "10"},
      {"Marks", "Icons", "12"},
      {"Marks", "Sights", std::nullopt},
      {"icons", "Icons", std::nullopt},
      {"14", "v", "Icons"},  // a shifted line matches with shifted fields
      {"Icons ", "Icons", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModIdForSelection(local, c.entry, c.category), c.want) << c.entry << " / " << c.category;
  }
}

// The id becomes part of file names, so only digits pass. That keeps separators, drive prefixes
// and parent steps out of the paths.
TEST(MirrorPaths, RefusesIdsThatAreNotDecimalNumbers) {
  TempDir tmp;
  for (const char* id : {"", "-1", "+1", "1a", "..", "..\\x", "1/2", "1 ", "1.5", "C:1"}) {
    EXPECT_FALSE(MirrorPathsFor(tmp.path(), id).ok()) << id;
  }
  // The id is used as text, not as a number: the leading zeros survive into each file name.
  auto p = MirrorPathsFor(tmp.path(), "0042");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->zip, tmp / "ZIP" / "0042.zip");
  EXPECT_EQ(p->pictures[2], tmp / "IMG" / "0042-2.jpg");
  EXPECT_EQ(p->infActive, tmp / "INF_ACTIVE" / "0042.inf");
  EXPECT_EQ(p->package, tmp / "Files" / "0042");
  EXPECT_EQ(p->opt2, tmp / "Files" / "0042.opt2");
}

// The id "5" is valid and the test above gets paths without any mirror folders present, so the
// refusal here comes from the link alone.
TEST(MirrorPaths, RefusesAMirrorFolderThatLinksOutside) {
  TempDir tmp;
  fs::create_directories(tmp / "data");
  fs::create_directories(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "data" / "ZIP");
  EXPECT_FALSE(MirrorPathsFor(tmp / "data", "5").ok());
}

// Covers three states in turn: no file gives the default spelling, a file under another spelling
// is used as it is, and the default spelling wins once both exist.
TEST(LocalModListPath, OneFileWhateverTheLetterCase) {
  TempDir tmp;
  EXPECT_EQ(LocalModListPath(tmp.path()), tmp / "Modlist_Local.txt");
  WriteFileBytes(tmp / "Modlist_LOCAL.txt", "x\r\n");
  EXPECT_EQ(LocalModListPath(tmp.path()), tmp / "Modlist_LOCAL.txt");
  WriteFileBytes(tmp / "Modlist_Local.txt", "y\r\n");
  EXPECT_EQ(LocalModListPath(tmp.path()), tmp / "Modlist_Local.txt");
}

TEST(CatalogueLoading, ModListsFromServerAndMirror) {
  CatalogueEnv env;
  const std::string serverText = Lines({"A,1,Cat,v1,Optional=NEIN", "B,2,Cat,v1,Optional=JA"});
  env.server.WriteFile("Modlist_Server.txt", serverText);

  // First start: no local list, the server list is copied.
  ASSERT_TRUE(LoadServerModList(env.ctx).ok());
  EXPECT_EQ(env.ctx.state.ServerModList.size(), 2u);
  EXPECT_EQ(ReadFileBytes(env.data / "Modlist_Server.txt"), serverText);
  ASSERT_TRUE(LoadLocalModList(env.ctx).ok());
  EXPECT_EQ(env.ctx.state.LocalModList, env.ctx.state.ServerModList);
  EXPECT_EQ(ReadFileBytes(env.data / "Modlist_Local.txt"), serverText);

  // A local list written under another letter case is the same file: it is
  // read, not replaced by a copy of the server list.
  fs::remove(env.data / "Modlist_Local.txt");
  // The default-spelled file has to be gone first, since LocalModListPath would prefer it and the
  // old two lines would be read again.
  WriteFileBytes(env.data / "Modlist_LOCAL.txt", Lines({"Old,9,Cat,v0,Optional=NEIN"}));
  ASSERT_TRUE(LoadLocalModList(env.ctx).ok());
  EXPECT_EQ(env.ctx.state.LocalModList, LineList({"Old,9,Cat,v0,Optional=NEIN"}));
  EXPECT_FALSE(fs::exists(env.data / "Modlist_Local.txt"));

  // A server without the list ends the start-up's step.
  fs::remove(env.server.path("Modlist_Server.txt"));
  // Unlike LoadCategories, this load does not fall back on the copy that the first load wrote to
  // DataDir.
  EXPECT_FALSE(LoadServerModList(env.ctx).ok());
}

TEST(CatalogueLoading, CategoriesWithFallbackToTheLocalCopy) {
  CatalogueEnv env;
  env.server.WriteFile("Categorys_Server.txt", Lines({"Icons", "Sights", ""}));
  env.server.WriteFile("SC.txt", Lines({"Sights"}));

  ASSERT_TRUE(LoadCategories(env.ctx, env.host).ok());
  // A trailing empty line is a category too.
  EXPECT_EQ(env.host.categories(), (Fields{"Icons", "Sights", ""}));
  EXPECT_EQ(env.ctx.state.CategoryList, LineList({"Icons", "Sights", ""}));
  EXPECT_EQ(env.ctx.state.SingleCategories, LineList({"Sights"}));
  // The empty log is also the baseline for the exact comparison after the failed downloads.
  EXPECT_TRUE(env.ctx.log.Lines().empty());

  // Both gone from the server: logged, the local category copy is used and
  // the single-choice list keeps what it held.
  fs::remove(env.server.path("Categorys_Server.txt"));
  fs::remove(env.server.path("SC.txt"));
  ASSERT_TRUE(LoadCategories(env.ctx, env.host).ok());
  // Both entries appear, so a failed category download does not keep SC.txt from being tried.
  EXPECT_EQ(env.ctx.log.Lines(), (Fields{"ERROR: Download Categorys_Server.txt", "ERROR: Download SC.txt"}));
  EXPECT_EQ(env.ctx.state.CategoryList, LineList({"Icons", "Sights", ""}));
  EXPECT_EQ(env.ctx.state.SingleCategories, LineList({"Sights"}));

  // No local copy either: the calling action ends.
  fs::remove(env.data / "Categorys_Server.txt");
  // CategoryList still holds the earlier lines at this point, but a list in memory does not count
  // as a source.
  EXPECT_FALSE(LoadCategories(env.ctx, env.host).ok());
}

}  // namespace
}  // namespace pallax
