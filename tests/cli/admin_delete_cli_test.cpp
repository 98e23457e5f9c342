// Editing and deleting published mods end to end: mods published to a server
// made by "admin init-server" and installed by a client. A mod loaded from its
// template and published again reaches the client at its next sync; deleting
// one removes exactly its lines and files, and the client's next sync takes it
// out of the game.
#include "admin/admin_host.h"
#include "admin/mod_edit.h"
#include "cli/admin_cli_fixture.h"

namespace pallax::test {
namespace {

std::string Jpeg(char tag) { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF" + std::string(40, tag); }

class AdminDeleteCli : public AdminCli {
 protected:
  // Publishes a res_mods folder holding configs/<file> under `name`.
  void Publish(const std::string& name, const std::string& file, const std::string& category = "Tools") {
    const fs::path folder = tmp / ("src-" + file) / "res_mods";
    WriteFileBytes(folder / "configs" / file, "content of " + file);
    WriteFileBytes(tmp / "pic.jpg", Jpeg('p'));
    const CliRun run = Admin({"publish", "--folder", folder.string(), "--name", name, "--category", category,
                              "--picture", (tmp / "pic.jpg").string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
  }
};

TEST_F(AdminDeleteCli, AModLoadedFromTheServersTemplateAndPublishedAgainIsRefreshedByAClientSync) {
  ASSERT_EQ(InitServer().exitCode, 0);
  Publish("First Mod", "first.xml");
  Publish("Second Mod", "second.xml");
  ASSERT_EQ(Run(clientData, {"sync"}).exitCode, 0);
  ASSERT_EQ(Run(clientData, {"install", "1", "2"}).exitCode, 0);
  const std::string otherLine = LineList::FromBytes(server.ReadFile(kServerModListFile))[0];

  // The admin's program, as the window runs it: the local template is gone,
  // so it comes from the server.
  AppContext ctx;
  ctx.mainConn.SetParams(server.params());
  ctx.state.ServerDir = server.params().directory;
  ctx.state.DataDir = adminData;
  fs::remove(ModTemplatePath(adminData, "2"));
  auto fetched = FetchModTemplate(ctx, "2");
  ASSERT_TRUE(fetched.ok()) << fetched.error().message;
  EXPECT_EQ(*fetched, TemplateFetch::Downloaded);
  EXPECT_EQ(ReadFileBytes(ModTemplatePath(adminData, "2")), server.ReadFile("2.amt"));
  auto loaded = ReadModTemplate(adminData, "2");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded->tmpl.name, "Second Mod");
  EXPECT_EQ(loaded->tmpl.category, "Tools");
  ASSERT_FALSE(loaded->pictures[0].empty());  // the admin's own copy exists here

  // A new description and a changed file, published under the same ID.
  PublishRequest request = RequestFromTemplate(adminData, *loaded);
  request.link = "https://example.org/second-v2";
  request.developer = "Second Team";
  // Clients see a new version by the upload time of its line, which counts
  // seconds: this one must not share the first upload's second.
  request.date = "01.01.2030";
  request.time = "10:00:00";
  WriteFileBytes(fs::path(request.folder) / "configs" / "second.xml", "second, version 2");
  AdminHost host;
  const PublishReport report = PublishMod(ctx, host, request, PublishMode::Upload);
  ASSERT_TRUE(report.status.ok()) << report.step << ": " << report.status.error().message;
  EXPECT_EQ(report.id, "2");
  EXPECT_EQ(LineList::FromBytes(server.ReadFile("2.inf"))[1], "Second Team");
  EXPECT_EQ(LineList::FromBytes(server.ReadFile("2.inf"))[2], "https://example.org/second-v2");
  const LineList list = LineList::FromBytes(server.ReadFile(kServerModListFile));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], otherLine);
  EXPECT_TRUE(list[1].starts_with("Second Mod,2,Tools,")) << list[1];
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerChangeLogFile)).lines().back(), "Updated: Second Mod [Tools]");

  const CliRun sync = Run(clientData, {"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  EXPECT_EQ(ReadFileBytes(game / "res_mods" / "configs" / "second.xml"), "second, version 2") << sync.out;
  EXPECT_EQ(ReadFileBytes(game / "res_mods" / "configs" / "first.xml"), "content of first.xml");
}

TEST_F(AdminDeleteCli, ATemplateFromTheServerIsCheckedBeforeItIsKept) {
  ASSERT_EQ(InitServer().exitCode, 0);
  AppContext ctx;
  ctx.mainConn.SetParams(server.params());
  ctx.state.ServerDir = server.params().directory;
  ctx.state.DataDir = adminData;
  WriteFileBytes(tmp / "pic.jpg", Jpeg('p'));
  std::vector<std::string> lines{"Mod", "me", "unknow", "", "", "/tmp/x/res_mods", "", "5", "Tools", "0",
                                 (tmp / "pic.jpg").string(), "/nonexistent/pic.jpg", tmp.path().string(), "XvmWinOFF",
                                 "xvmpcomp"};
  server.WriteFile("5.amt", Lines(lines));
  std::vector<std::string> other = lines;
  other[7] = "6";
  server.WriteFile("4.amt", Lines(other));
  server.WriteFile("3.amt", Lines({"too", "short"}));
  struct Case {
    std::string id;
    int code;  // 0: fetched
  };
  const Case cases[] = {
      {"4", kTemplateRefused},  {"3", kTemplateRefused},       {"9", kTemplateMissing},
      {"../5", kTemplateBadId}, {"5/../5", kTemplateBadId},    {"", kTemplateBadId},
      {"0x5", kTemplateBadId},  {"5", 0},
  };
  for (const Case& c : cases) {
    auto fetched = FetchModTemplate(ctx, c.id);
    if (c.code == 0) {
      ASSERT_TRUE(fetched.ok()) << c.id << ": " << fetched.error().message;
    } else {
      ASSERT_FALSE(fetched.ok()) << c.id;
      EXPECT_EQ(fetched.error().code, c.code) << c.id << ": " << fetched.error().message;
    }
  }
  EXPECT_EQ(TemplateIds(adminData), std::vector<std::string>{"5"});
  if (auto missing = FetchModTemplate(ctx, "9"); !missing.ok()) {
    EXPECT_EQ(missing.error().message, kTemplateMissingOnServerText);
  }
  // Only existing regular files become pictures: not a folder, not a missing file.
  auto loaded = ReadModTemplate(adminData, "5");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded->pictures[0], tmp / "pic.jpg");
  EXPECT_TRUE(loaded->pictures[1].empty());
  EXPECT_TRUE(loaded->pictures[2].empty());
}

TEST_F(AdminDeleteCli, DeletingAModKeepsTheOtherLinesAndAClientSyncRemovesItFromTheGame) {
  ASSERT_EQ(InitServer().exitCode, 0);
  Publish("First Mod", "first.xml");
  Publish("Second Mod", "second.xml", "Hangars");
  Publish("Third Mod", "third.xml");
  // Another admin's line with characters of its own is kept byte for byte.
  const std::string before = server.ReadFile(kServerModListFile);
  const std::string foreign = "Caf\xE9 Mod,44,Tools,01.01.2026 10:00:00,Optional=JA \r\n";
  server.WriteFile(kServerModListFile, before + foreign);
  const LineList listed = LineList::FromBytes(before);
  ASSERT_EQ(listed.size(), 3u);

  ASSERT_EQ(Run(clientData, {"sync"}).exitCode, 0);
  const CliRun install = Run(clientData, {"install", "1", "2", "3"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  ASSERT_TRUE(fs::exists(game / "res_mods" / "configs" / "second.xml"));

  // No answer on a pipe: nothing happens.
  const auto untouched = Tree(server.dir());
  const CliRun unanswered = Admin({"delete", "2"});
  EXPECT_EQ(unanswered.exitCode, 1) << unanswered.out;
  EXPECT_EQ(Tree(server.dir()), untouched);
  const CliRun no = Admin({"delete", "2", "--no"});
  EXPECT_EQ(no.exitCode, 1) << no.out;
  EXPECT_EQ(Tree(server.dir()), untouched);

  const CliRun del = Admin({"delete", "2", "--yes"});
  ASSERT_EQ(del.exitCode, 0) << del.out;
  EXPECT_TRUE(Has(del.out, "OK, Deleted")) << del.out;
  // Exactly line 2 left; the other lines, the foreign one included, are the same bytes.
  const std::string lines13 = Lines({listed[0], listed[2]});
  EXPECT_EQ(server.ReadFile(kServerModListFile), lines13 + foreign);
  for (const char* gone : {"2.zip", "2-0.jpg"}) EXPECT_FALSE(server.Exists(gone)) << gone;
  // The description record and the template stay for a later re-publish.
  for (const char* kept : {"2.inf", "2.amt", "1.zip", "3.zip", "1-0.jpg"}) EXPECT_TRUE(server.Exists(kept)) << kept;
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerChangeLogFile)).lines().back(), "Removed: Second Mod [Hangars]");
  for (const auto& [name, bytes] : Tree(server.dir())) EXPECT_FALSE(Has(name, "pallax-")) << name;

  // The client's next sync takes the mod out of the game and keeps the others.
  const CliRun sync = Run(clientData, {"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  EXPECT_FALSE(fs::exists(game / "res_mods" / "configs" / "second.xml")) << sync.out;
  EXPECT_EQ(ReadFileBytes(game / "res_mods" / "configs" / "first.xml"), "content of first.xml");
  EXPECT_EQ(ReadFileBytes(game / "res_mods" / "configs" / "third.xml"), "content of third.xml");
}

TEST_F(AdminDeleteCli, AnIdTheListDoesNotNameDeletesNothingAndFails) {
  ASSERT_EQ(InitServer().exitCode, 0);
  Publish("First Mod", "first.xml");
  // Files of an ID that is not listed (an upload in progress) stay.
  server.WriteFile("7.zip", "PK");
  server.WriteFile("7-0.jpg", Jpeg('7'));
  const auto before = Tree(server.dir());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {{"delete", "7", "--yes"}, 1, "ID 7 is not in the server's mod list: nothing was deleted."},
      {{"delete", "17", "--yes"}, 1, "ID 17 is not in the server's mod list"},
      {{"delete", "../1", "--yes"}, 2, "the ID is a decimal number"},
      {{"delete", "1x", "--yes"}, 2, "the ID is a decimal number"},
      {{"delete", "--yes"}, 2, "no ID given"},
  };
  for (const Case& c : cases) {
    const CliRun run = Admin(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << c.args[1] << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "OK, Deleted")) << run.out;
    EXPECT_EQ(Tree(server.dir()), before) << c.args[1];
  }
}

TEST_F(AdminDeleteCli, AnEmptyListOnTheServerIsNotWrittenBack) {
  ASSERT_EQ(InitServer().exitCode, 0);
  Publish("First Mod", "first.xml");
  // Another admin emptied the list meanwhile: the deletion finds nothing and
  // writes nothing (it never uploads a list it holds from earlier).
  server.WriteFile(kServerModListFile, "");
  const auto before = Tree(server.dir());
  const CliRun run = Admin({"delete", "1", "--yes", "--no-log"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_EQ(Tree(server.dir()), before);
}

}  // namespace
}  // namespace pallax::test
