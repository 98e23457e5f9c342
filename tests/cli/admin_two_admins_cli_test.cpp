// Two admins of one server, each with a data folder of their own: what one
// publishes is never undone by the other's older copy of a mod.
#include <functional>
#include <optional>

#include "admin/admin_host.h"
#include "admin/mod_edit.h"
#include "admin/mod_publish.h"
#include "cli/admin_cli_fixture.h"

namespace pallax::test {
namespace {

// Gives 48 bytes: 4 header bytes, "JFIF" and 40 copies of `tag`. Two tags differ only in that
// tail, which is enough for a test to tell whose picture a file holds. The explicit length 4 fixes
// how many header bytes are taken.
std::string Jpeg(char tag) { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF" + std::string(40, tag); }

// Both data folders, `adminData` and `otherAdminData`, work on the one `server` of the fixture, so
// a test plays the second admin simply by passing the other folder to `Publish` or `AdminIn`.
class TwoAdmins : public AdminCli {
 protected:
  TwoAdmins() : TwoAdmins(FtpTestServer::Options{}) {}
  // Takes the server options so that a derived fixture can run the same helpers against a server
  // that behaves differently. The pictures are written here because `Publish` names pic-a.jpg in
  // every call.
  explicit TwoAdmins(FtpTestServer::Options options) : AdminCli(std::move(options)) {
    WriteFileBytes(tmp / "pic-a.jpg", Jpeg('a'));
    WriteFileBytes(tmp / "pic-b.jpg", Jpeg('b'));
  }

  // Publishes a res_mods folder holding configs/<file> from `data`; the new
  // or given ID.
  std::string Publish(const fs::path& data, const std::string& name, const std::string& file,
                      const std::string& id = "", std::vector<std::string> more = {}) {
    // The source folder is named after `file`, so another file name gets a folder of its own,
    // while a repeated one reuses and overwrites its folder. Later tests rebuild this path by hand
    // ("src-two.xml", "src-kept.xml") and must follow a change here.
    const fs::path folder = tmp / ("src-" + file) / "res_mods";
    WriteFileBytes(folder / "configs" / file, "content of " + file + " for " + name);
    std::vector<std::string> args{"publish", "--folder",  folder.string(),
                                  "--name",  name,        "--category",
                                  "Tools",   "--picture", (tmp / "pic-a.jpg").string()};
    if (!id.empty()) {
      args.push_back("--id");
      args.push_back(id);
    }
    // Appended after the fixed arguments, so a "--picture" in `more` comes second, behind
    // pic-a.jpg.
    args.insert(args.end(), more.begin(), more.end());
    const CliRun run = AdminIn(data, args);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. A failed publish is recorded and the function goes on, so callers that need the ID
    // check it themselves.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const auto at = run.out.find("Published ID ");
    if (at == std::string::npos) return "";
    // "Published ID " is 13 characters long and the ID ends at the next colon. With "Published ID
    // 12: ..." at position 0 the colon is at 15, and 15 - 0 - 13 = 2 characters give "12".
    return run.out.substr(at + 13, run.out.find(':', at) - at - 13);
  }
};

TEST_F(TwoAdmins, ALocalTemplateOlderThanTheServersModIsReplacedByTheServersBeforeItLoads) {
  ASSERT_EQ(InitServer().exitCode, 0);
  AppContext ctx;
  PointAt(ctx, adminData);
  struct Case {
    const char* what;
    std::function<void(const std::string& id)> meanwhile;  // after A published the mod
    bool serverNewer;
  };
  // The last two cases both remove A's kept list line and differ only in whether B published. A
  // missing line alone must therefore not count as a newer server version.
  const Case cases[] = {
      {"nobody published it since", [](const std::string&) {}, false},
      {"the other admin published it again",
       [&](const std::string& id) { Publish(otherAdminData, "Renamed By B " + id, "b.xml", id); }, true},
      {"published again, and A's template holds no line (an older data folder)",
       [&](const std::string& id) {
         Publish(otherAdminData, "Renamed By B " + id, "b.xml", id);
         fs::remove(ModListedLinePath(adminData, id));
       },
       true},
      {"no line kept, the server's template is A's own",
       [&](const std::string& id) { fs::remove(ModListedLinePath(adminData, id)); }, false},
  };
  // All cases share one server, so the counter gives each its own mod name and source file.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const std::string id = Publish(adminData, "Mod Of A " + std::to_string(n), "a" + std::to_string(n) + ".xml");
    ASSERT_FALSE(id.empty());
    // Read before `meanwhile` and the check, since the check may replace this file; it is later
    // compared with the live template or with the ".amt.old" copy.
    const std::string ownTemplate = ReadFileBytes(ModTemplatePath(adminData, id));
    c.meanwhile(id);

    // The check has to run before `ReadModTemplate`: it swaps the local file when the server's is
    // newer, and a template read earlier would still be A's old one.
    auto checked = CheckTemplateAgainstServer(ctx, id);
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    EXPECT_EQ(checked->serverNewer, c.serverNewer);
    EXPECT_EQ(Has(checked->message, "newer version of mod " + id), c.serverNewer) << checked->message;
    auto loaded = ReadModTemplate(adminData, id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    if (c.serverNewer) {
      EXPECT_EQ(loaded->tmpl.name, "Renamed By B " + id);
      EXPECT_EQ(ReadFileBytes(ModTemplatePath(adminData, id)), server.ReadFile(id + ".amt"));
      // A's own template is kept, not lost.
      EXPECT_EQ(ReadFileBytes(adminData / "Admin" / "Templates" / (id + ".amt.old")), ownTemplate);
    } else {
      EXPECT_EQ(loaded->tmpl.name, "Mod Of A " + std::to_string(n));
      EXPECT_EQ(ReadFileBytes(ModTemplatePath(adminData, id)), ownTemplate);
    }
    // The line the load saw is the server's line now.
    const LineList list = LineList::FromBytes(server.ReadFile(kServerModListFile));
    // The commas around the ID make the match exact: ",2,Tools," is not found in a line for ID 12.
    // If no line matches, `line` stays empty and the comparison below expects an empty
    // `listedLine`.
    std::string line;
    for (const auto& l : list) {
      if (l.find("," + id + ",Tools,") != std::string::npos) line = l;
    }
    EXPECT_EQ(checked->listedLine, line);
  }
}

// Calls the load and publish steps directly instead of through the command line, which leaves a
// gap between them where the other admin can act.
TEST_F(TwoAdmins, PublishingAModLoadedBeforeAnotherAdminChangedItIsRefusedAndWritesNothing) {
  ASSERT_EQ(InitServer().exitCode, 0);
  AppContext ctx;
  PointAt(ctx, adminData);
  struct Case {
    const char* what;
    std::function<void(const std::string& id)> meanwhile;  // after A loaded the mod
    bool refused;
  };
  const Case cases[] = {
      {"nobody changed it", [](const std::string&) {}, false},
      {"the other admin published it again",
       [&](const std::string& id) { Publish(otherAdminData, "Renamed By B " + id, "b.xml", id); }, true},
      {"the other admin deleted it",
       [&](const std::string& id) {
         // A failing ASSERT here leaves only the lambda; the test records the failure and still
         // runs the rest of the case.
         ASSERT_EQ(AdminIn(otherAdminData, {"delete", id, "--yes"}).exitCode, 0);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const std::string id = Publish(adminData, "Mod Of A " + std::to_string(n), "a" + std::to_string(n) + ".xml");
    ASSERT_FALSE(id.empty());
    auto checked = CheckTemplateAgainstServer(ctx, id);
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    auto loaded = ReadModTemplate(adminData, id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // Must be set before the request is built from `loaded`. It is the list line as it stood at
    // load time, before `meanwhile` changes the server.
    loaded->listedLine = checked->listedLine;
    PublishRequest request = RequestFromTemplate(adminData, *loaded);
    request.developer = "Changed by A";
    c.meanwhile(id);
    // Taken after `meanwhile`, so the other admin's own changes are part of the expected state and
    // only writes by the refused publish would show.
    const auto before = Tree(server.dir());

    AdminHost host;
    const PublishReport report = PublishMod(ctx, host, request, PublishMode::Upload);
    if (c.refused) {
      ASSERT_FALSE(report.status.ok());
      EXPECT_EQ(report.status.error().code, kPublishChangedMeanwhile) << report.status.error().message;
      EXPECT_TRUE(Has(report.status.error().message, "changed on the server since it was loaded"))
          << report.status.error().message;
      EXPECT_FALSE(report.serverWritten);
      EXPECT_EQ(Tree(server.dir()), before);
    } else {
      ASSERT_TRUE(report.status.ok()) << report.status.error().message;
      // The second line of the .inf file holds the developer, so the edit made to the request is
      // seen to have reached the server.
      EXPECT_EQ(LineList::FromBytes(server.ReadFile(id + ".inf"))[1], "Changed by A");
    }
  }
}

TEST_F(TwoAdmins, ARepublishWithFewerPicturesRemovesThePicturesTheNewVersionHasNot) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const std::string id = Publish(adminData, "Two Pictures", "two.xml", "", {"--picture", (tmp / "pic-b.jpg").string()});
  ASSERT_EQ(id, "1");
  ASSERT_TRUE(server.Exists("1-1.jpg"));
  // The other admin publishes the mod again with one picture.
  const fs::path folder = tmp / "src-two.xml" / "res_mods";
  // Not done with `Publish`, which would send pic-a.jpg first and return only the ID; here
  // pic-b.jpg must be the single picture and the output is needed.
  const CliRun again =
      AdminIn(otherAdminData, {"publish", "--folder", folder.string(), "--name", "Two Pictures", "--category", "Tools",
                               "--picture", (tmp / "pic-b.jpg").string(), "--id", "1"});
  ASSERT_EQ(again.exitCode, 0) << again.out;
  EXPECT_EQ(server.ReadFile("1-0.jpg"), Jpeg('b'));
  EXPECT_FALSE(server.Exists("1-1.jpg"));
  EXPECT_TRUE(Has(again.out, "Removed (not in this version): 1-1.jpg")) << again.out;
  // A client fetching every picture gets only the new one.
  ASSERT_EQ(Run(clientData, {"sync"}).exitCode, 0);
  const CliRun pictures = Run(clientData, {"pictures"});
  EXPECT_EQ(pictures.exitCode, 0) << pictures.out;
  EXPECT_EQ(ReadFileBytes(clientData / "IMG" / "1-0.jpg"), Jpeg('b'));
  EXPECT_FALSE(fs::exists(clientData / "IMG" / "1-1.jpg"));
}

TEST_F(TwoAdmins, FilesOfAnUnlistedIdAreDeletedWithLeftoversAndAListedModsNever) {
  ASSERT_EQ(InitServer().exitCode, 0);
  ASSERT_EQ(Publish(adminData, "Live Mod", "live.xml"), "1");
  // What a deletion on a server without DELE left of ID 7.
  for (const char* name : {"7.zip", "7-0.jpg", "7-2.jpg", "7.opt", "7.zip.pallax-old-0123456789abcdef"}) {
    server.WriteFile(name, "left");
  }
  server.WriteFile("7.inf", "kept: the description record stays for a later publish");
  struct Case {
    const char* what;
    std::string id;
    int exitCode;
    const char* message;
  };
  // The order matters: the second case removes the files, and the third repeats the same command
  // to show that finding nothing is still a success.
  const Case cases[] = {
      {"a listed ID", "1", 1, "is listed in the server's mod list"},
      {"an unlisted ID", "7", 0, "Deleted: 7.zip.pallax-old-0123456789abcdef"},
      {"nothing left any more", "7", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Tree(server.dir());
    const CliRun run = Admin({"delete", c.id, "--leftovers", "--yes"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    if (c.exitCode != 0) {
      EXPECT_EQ(Tree(server.dir()), before);
    }
  }
  // "7.z" covers both 7.zip and its ".pallax-old-" copy, yet not 7.inf, which has to survive.
  for (const auto& [name, bytes] : Tree(server.dir()))
    EXPECT_FALSE(name.starts_with("7.z") || name.starts_with("7-") || name == "7.opt") << name;
  EXPECT_TRUE(server.Exists("7.inf"));
  EXPECT_TRUE(server.Exists("1.zip"));
  EXPECT_TRUE(server.Exists("1-0.jpg"));
}

// A server that refuses DELE and will not rename over an existing file.
class NoDeletions : public TwoAdmins {
 protected:
  // Static because it is called while the base class is still waiting to be constructed, when no
  // member of the object may be relied on.
  static FtpTestServer::Options Refusing() {
    FtpTestServer::Options o;
    o.disabled_commands = {"DELE"};
    o.rename = FtpTestServer::Options::Rename::NoOverwrite;
    return o;
  }
  NoDeletions() : TwoAdmins(Refusing()) {}
};

TEST_F(NoDeletions, WhatTheServerKeptIsNamedByPublishAndDelete) {
  ASSERT_EQ(InitServer().exitCode, 0);
  ASSERT_EQ(Publish(adminData, "Kept Mod", "kept.xml", "", {"--picture", (tmp / "pic-b.jpg").string()}), "1");
  const fs::path folder = tmp / "src-kept.xml" / "res_mods";

  // Publishing again: every replaced file leaves its old copy, the dropped
  // picture stays; all of it is named, and only what was written is listed.
  const CliRun again = Admin({"publish", "--folder", folder.string(), "--name", "Kept Mod", "--category", "Tools",
                              "--picture", (tmp / "pic-b.jpg").string(), "--id", "1"});
  ASSERT_EQ(again.exitCode, 0) << again.out;
  EXPECT_TRUE(Has(again.out, "These files stayed on the server:")) << again.out;
  EXPECT_TRUE(Has(again.out, "1-1.jpg (a picture of the earlier version; the server refused to delete it"))
      << again.out;
  EXPECT_TRUE(Has(again.out, "1.zip.pallax-old-")) << again.out;
  // Drops everything before the upload list, so names printed earlier can't satisfy or spoil the
  // two checks below. Without that heading `find` gives npos and `substr` throws, which fails the
  // test.
  const std::string uploaded = again.out.substr(again.out.find("Uploaded, in this order:"));
  EXPECT_FALSE(Has(uploaded, std::string("  ") + kServerSettingsFile)) << again.out;  // the ID count did not change
  // The two trailing spaces match an entry of the upload list; the notice "1-1.jpg (a picture..."
  // has only one space after the name.
  EXPECT_FALSE(Has(uploaded, "1-1.jpg  ")) << again.out;

  // Deleting: unlisted, but the files stay and are named; a second delete
  // finds no line, and --leftovers names what the server still refuses.
  const CliRun del = Admin({"delete", "1", "--yes"});
  // Exit code 1 although the list line is gone: the deletion counts as failed while files remain,
  // yet the list and change log below are already updated.
  EXPECT_EQ(del.exitCode, 1) << del.out;
  EXPECT_TRUE(Has(del.out, "The mod is no longer listed, but the server refused to delete")) << del.out;
  for (const char* name : {"Stayed on the server: 1-0.jpg", "Stayed on the server: 1-1.jpg",
                           "Stayed on the server: 1.zip", "admin delete 1 --leftovers"}) {
    EXPECT_TRUE(Has(del.out, name)) << name << "\n" << del.out;
  }
  EXPECT_FALSE(Has(server.ReadFile(kServerModListFile), ",1,"));
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerChangeLogFile)).lines().back(), "Removed: Kept Mod [Tools]");
  // Accepted for ID 1 only because the delete above unlisted it; a listed ID is turned away.
  const CliRun leftovers = Admin({"delete", "1", "--leftovers", "--yes"});
  EXPECT_EQ(leftovers.exitCode, 1) << leftovers.out;
  EXPECT_TRUE(Has(leftovers.out, "Stayed on the server: 1.zip")) << leftovers.out;
  EXPECT_TRUE(server.Exists("1.zip"));
}

}  // namespace
}  // namespace pallax::test
