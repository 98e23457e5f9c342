// The one way server files change (remote/server_write.h), against a real FTP
// server on loopback: servers that rename over a file, servers that refuse to,
// servers that refuse every rename, and a server that stops mid-upload.
#include "remote/server_write.h"

#include <gtest/gtest.h>

#include <functional>

#include "remote_test_util.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::FtpTestServer;
using test::Lines;
using Rename = FtpTestServer::Options::Rename;

// Names in the server directory that a write left behind.
std::vector<std::string> Leftovers(const FtpTestServer& server, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : test::FolderEntries(server.dir())) {
    if (entry.rfind(ServerPartPrefix(name), 0) == 0 || entry.rfind(ServerAsidePrefix(name), 0) == 0) {
      found.push_back(entry);
    }
  }
  return found;
}

class ServerWriteTest : public ::testing::TestWithParam<Rename> {
 protected:
  ServerWriteTest() : server(FtpTestServer::Options{.log = true, .rename = GetParam()}) {
    conn.SetParams(server.params());
    EXPECT_TRUE(conn.Connect().ok());
  }

  Result<ServerFileChange> Change(const std::string& name, IfMissing ifMissing, const ServerLinesEdit& edit) {
    return ChangeServerFile(conn, name, local / name, ifMissing, edit);
  }

  test::TempDir local{"pallax-server-write"};
  FtpTestServer server;
  FtpConnection conn{"main"};
};

TEST_P(ServerWriteTest, ChangesOnlyWhatTheEditChangesAndLeavesNothingBehind) {
  server.WriteFile("Setting_Server.txt", Lines({"head", "one",
                                                "h\xe9"
                                                "ading",
                                                "two"}));
  auto changed = Change("Setting_Server.txt", IfMissing::Fail, [](LineList& lines) {
    EXPECT_EQ(lines.size(), 4u);
    lines[3] = "changed";
    return Status();
  });
  ASSERT_TRUE(changed.ok()) << changed.error().message;
  EXPECT_TRUE(changed->written);
  EXPECT_FALSE(changed->created);
  EXPECT_EQ(server.ReadFile("Setting_Server.txt"), Lines({"head", "one",
                                                          "h\xe9"
                                                          "ading",
                                                          "changed"}));
  EXPECT_EQ(changed->bytes, static_cast<std::int64_t>(server.ReadFile("Setting_Server.txt").size()));
  // The local copy follows the server; no temporary file stays anywhere.
  EXPECT_EQ(test::ReadFileBytes(local / "Setting_Server.txt"), server.ReadFile("Setting_Server.txt"));
  EXPECT_EQ(test::FolderEntries(local.path()), std::vector<std::string>{"Setting_Server.txt"});
  EXPECT_TRUE(Leftovers(server, "Setting_Server.txt").empty());
  // Uploaded under a temporary name, never appended, never stored in place.
  EXPECT_TRUE(test::ServerCommands(server, "APPE").empty());
  for (const auto& stored : test::ServerCommands(server, "STOR")) {
    EXPECT_EQ(stored.rfind(ServerPartPrefix("Setting_Server.txt"), 0), 0u) << stored;
  }
}

TEST_P(ServerWriteTest, AFailedEditWritesNothing) {
  server.WriteFile("Categorys_Server.txt", Lines({"Tools"}));
  auto changed = Change("Categorys_Server.txt", IfMissing::Fail, [](LineList& lines) {
    lines.Add("half done");
    return Status(MakeError("refused by the caller", 777));
  });
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().code, 777);
  EXPECT_EQ(server.ReadFile("Categorys_Server.txt"), Lines({"Tools"}));
  EXPECT_TRUE(test::ServerCommands(server, "STOR").empty());
}

TEST_P(ServerWriteTest, AnEditThatChangesNothingUploadsNothing) {
  server.WriteFile("SC.txt", Lines({"Hangars"}));
  auto changed = Change("SC.txt", IfMissing::Fail, [](LineList&) { return Status(); });
  ASSERT_TRUE(changed.ok()) << changed.error().message;
  EXPECT_FALSE(changed->written);
  EXPECT_TRUE(test::ServerCommands(server, "STOR").empty());
}

TEST_P(ServerWriteTest, AMissingFileFailsOrStartsEmpty) {
  auto refused = Change("ServerLog.log", IfMissing::Fail, [](LineList& lines) {
    lines.Add("entry");
    return Status();
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kServerWriteMissing);
  EXPECT_FALSE(server.Exists("ServerLog.log"));

  auto created = Change("ServerLog.log", IfMissing::StartEmpty, [](LineList& lines) {
    EXPECT_TRUE(lines.empty());
    lines.Add("entry");
    return Status();
  });
  ASSERT_TRUE(created.ok()) << created.error().message;
  EXPECT_TRUE(created->created);
  EXPECT_EQ(server.ReadFile("ServerLog.log"), Lines({"entry"}));
}

TEST_P(ServerWriteTest, WholeFilesReplaceOrRefuseAnExistingOne) {
  const std::string archive = test::TestBytes(300000, 7);
  test::WriteFileBytes(local / "modsettings.dat", archive);
  server.WriteFile("modsettings.dat", "old settings");
  ASSERT_TRUE(WriteWholeServerFile(conn, local / "modsettings.dat", "modsettings.dat").ok());
  EXPECT_EQ(server.ReadFile("modsettings.dat"), archive);

  test::WriteFileBytes(local / "new.dat", "other");
  Status refused = WriteWholeServerFile(conn, local / "new.dat", "modsettings.dat", IfExists::Refuse);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kServerWriteExists);
  EXPECT_EQ(server.ReadFile("modsettings.dat"), archive);
  EXPECT_TRUE(Leftovers(server, "modsettings.dat").empty());

  // An empty file is a file too.
  ASSERT_TRUE(WriteServerLines(conn, LineList(), "SC.txt", local / "SC.txt", IfExists::Refuse).ok());
  EXPECT_TRUE(server.Exists("SC.txt"));
  EXPECT_EQ(server.ReadFile("SC.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(RenameRules, ServerWriteTest, ::testing::Values(Rename::Over, Rename::NoOverwrite),
                         [](const auto& info) { return info.param == Rename::Over ? "RenamesOver" : "NoOverwrite"; });

// A server that stops in the middle of the upload: the real file stays as it
// was; the next write removes the partial copy and succeeds.
TEST(ServerWriteFault, TheServerStopsDuringTheUpload) {
  test::TempDir local{"pallax-server-write"};
  FtpTestServer server;
  server.WriteFile("Modlist_Server.txt", Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN"}));
  const std::string before = server.ReadFile("Modlist_Server.txt");
  FtpConnection conn{"main"};
  conn.SetParams(server.params());
  ASSERT_TRUE(conn.Connect().ok());

  // Far more than the socket buffers hold, so the server is stopped while
  // the upload is still running.
  const std::string longLine(1024, 'x');
  std::int64_t atKill = -1;
  std::int64_t written = 0;
  auto broken =
      ChangeServerFile(conn, "Modlist_Server.txt", local / "Modlist_Server.txt", IfMissing::Fail, [&](LineList& lines) {
        for (int i = 0; i < 16 * 1024; ++i) lines.Add(longLine);
        written = static_cast<std::int64_t>(lines.ToBytes().size());
        // From here on the connection uploads.
        conn.SetProgressHandler([&](std::int64_t n) {
          if (atKill < 0 && n > 0) {
            atKill = n;
            server.Kill();
          }
        });
        return Status();
      });
  ASSERT_FALSE(broken.ok());
  ASSERT_GT(atKill, 0);
  EXPECT_LT(atKill, written);
  EXPECT_EQ(server.ReadFile("Modlist_Server.txt"), before);
  // The partial copy lies under its temporary name, never under the real one.
  const auto partial = Leftovers(server, "Modlist_Server.txt");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].rfind(ServerPartPrefix("Modlist_Server.txt"), 0), 0u);
  EXPECT_LT(static_cast<std::int64_t>(fs::file_size(server.path(partial[0]))), written);

  conn.SetProgressHandler(nullptr);
  server.Restart();
  ASSERT_TRUE(conn.Connect().ok());
  auto next =
      ChangeServerFile(conn, "Modlist_Server.txt", local / "Modlist_Server.txt", IfMissing::Fail, [](LineList& lines) {
        lines.Add("Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN");
        return Status();
      });
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_EQ(server.ReadFile("Modlist_Server.txt"), Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                                          "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN"}));
  EXPECT_TRUE(Leftovers(server, "Modlist_Server.txt").empty());
  EXPECT_EQ(test::FolderEntries(local.path()), std::vector<std::string>{"Modlist_Server.txt"});
}

// A server that refuses every rename: the write fails, the old file and the
// directory are as they were.
TEST(ServerWriteFault, AServerThatRefusesRenamesKeepsTheOldFile) {
  test::TempDir local{"pallax-server-write"};
  FtpTestServer server(FtpTestServer::Options{.rename = Rename::Refuse});
  server.WriteFile("Setting_Server.txt", Lines({"a", "b"}));
  const auto before = test::Tree(server.dir());
  FtpConnection conn{"main"};
  conn.SetParams(server.params());
  ASSERT_TRUE(conn.Connect().ok());

  auto changed =
      ChangeServerFile(conn, "Setting_Server.txt", local / "Setting_Server.txt", IfMissing::Fail, [](LineList& lines) {
        lines[1] = "c";
        return Status();
      });
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().code, kServerWriteRename) << changed.error().message;
  EXPECT_EQ(test::Tree(server.dir()), before);
}

// What a write broke off between the two renames of a server without rename
// over a file left: the old file aside and no file under the real name. The
// next write puts it back and changes that.
TEST(ServerWriteFault, AnOldFileLeftAsideIsRestoredByTheNextWrite) {
  test::TempDir local{"pallax-server-write"};
  FtpTestServer server(FtpTestServer::Options{.rename = Rename::NoOverwrite});
  server.WriteFile(ServerAsidePrefix("ServerLog.log") + "0123456789abcdef", Lines({"old entry"}));
  server.WriteFile(ServerPartPrefix("ServerLog.log") + "fedcba9876543210", "half an upl");
  FtpConnection conn{"main"};
  conn.SetParams(server.params());
  ASSERT_TRUE(conn.Connect().ok());

  auto changed =
      ChangeServerFile(conn, "ServerLog.log", local / "ServerLog.log", IfMissing::StartEmpty, [](LineList& lines) {
        lines.Add("new entry");
        return Status();
      });
  ASSERT_TRUE(changed.ok()) << changed.error().message;
  EXPECT_FALSE(changed->created);
  EXPECT_EQ(server.ReadFile("ServerLog.log"), Lines({"old entry", "new entry"}));
  EXPECT_TRUE(Leftovers(server, "ServerLog.log").empty());
}

// Another admin writes the file between this write's download and its
// rename (the server appends their line right after the temporary copy is
// uploaded). Their line must never be lost: the write starts over from the
// file they left, or gives up and leaves their file.
TEST(ServerWriteRace, AnotherWriterBetweenReadAndRename) {
  const std::string ours = "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN";
  const std::string theirs = "Other Admin {n},9{n},Tools,01.01.2026 10:30:00,Optional=NEIN";
  auto other = [](int n) {
    return "Other Admin " + std::to_string(n) + ",9" + std::to_string(n) + ",Tools,01.01.2026 10:30:00,Optional=NEIN";
  };
  const std::string first = "Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN";
  struct Case {
    const char* name;
    bool fileThereBefore;
    int otherWrites;  // how many uploads the other writer follows; -1: every one
    bool written;
    std::vector<std::string> serverAfter;
    std::size_t uploads;
  };
  const Case cases[] = {
      {"NoOtherWriter", true, 0, true, {first, ours}, 1},
      {"OneRaceIsRetriedAndKeepsBothLines", true, 1, true, {first, other(1), ours}, 2},
      {"TwoRacesAreRetried", true, 2, true, {first, other(1), other(2), ours}, 3},
      {"AFileCreatedMeanwhileIsNotReplaced", false, 1, true, {other(1), ours}, 2},
      {"ChangedEveryTimeIsRefused",
       true,
       -1,
       false,
       {first, other(1), other(2), other(3)},
       static_cast<std::size_t>(kServerWriteTries)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir local{"pallax-server-write"};
    FtpTestServer server(FtpTestServer::Options{
        .log = true,
        .second_writer = FtpTestServer::Options::SecondWriter{ServerPartPrefix("Modlist_Server.txt"),
                                                              "Modlist_Server.txt", theirs, c.otherWrites}});
    if (c.fileThereBefore) server.WriteFile("Modlist_Server.txt", Lines({first}));
    FtpConnection conn{"main"};
    conn.SetParams(server.params());
    ASSERT_TRUE(conn.Connect().ok());

    int edits = 0;
    auto changed = ChangeServerFile(conn, "Modlist_Server.txt", local / "Modlist_Server.txt", IfMissing::StartEmpty,
                                    [&](LineList& lines) {
                                      ++edits;
                                      lines.Add(ours);
                                      return Status();
                                    });
    EXPECT_EQ(server.ReadFile("Modlist_Server.txt"), Lines(c.serverAfter));
    EXPECT_EQ(test::ServerCommands(server, "STOR").size(), c.uploads);
    EXPECT_EQ(edits, static_cast<int>(c.uploads));
    EXPECT_TRUE(Leftovers(server, "Modlist_Server.txt").empty());
    if (c.written) {
      ASSERT_TRUE(changed.ok()) << changed.error().message;
      EXPECT_TRUE(changed->written);
      EXPECT_EQ(changed->lines.lines(), c.serverAfter);
      EXPECT_EQ(test::ReadFileBytes(local / "Modlist_Server.txt"), server.ReadFile("Modlist_Server.txt"));
    } else {
      ASSERT_FALSE(changed.ok());
      EXPECT_EQ(changed.error().code, kServerWriteChanged);
      EXPECT_NE(changed.error().message.find("left as the other writer wrote it"), std::string::npos)
          << changed.error().message;
    }
    // Only the local copy stays: no second download is left behind.
    EXPECT_EQ(test::FolderEntries(local.path()), std::vector<std::string>{"Modlist_Server.txt"});
  }
}

TEST(FtpRename, RenamesAndListsAndReportsARefusal) {
  FtpTestServer server(FtpTestServer::Options{.rename = Rename::NoOverwrite});
  server.WriteFile("a.txt", "A");
  server.WriteFile("b.txt", "B");
  FtpConnection conn{"main"};
  conn.SetParams(server.params());
  ASSERT_TRUE(conn.Connect().ok());

  auto names = conn.ListNames();
  ASSERT_TRUE(names.ok()) << names.error().message;
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "b.txt"}));

  Status over = conn.Rename("a.txt", "b.txt");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().code, kFtpCommandRefused);
  EXPECT_NE(over.error().message.find("550"), std::string::npos) << over.error().message;
  EXPECT_EQ(server.ReadFile("b.txt"), "B");

  ASSERT_TRUE(conn.Rename("a.txt", "c.txt").ok());
  EXPECT_FALSE(server.Exists("a.txt"));
  EXPECT_EQ(server.ReadFile("c.txt"), "A");
  EXPECT_EQ(conn.Rename("missing.txt", "d.txt").error().code, kFtpCommandRefused);
  EXPECT_EQ(conn.Rename("c.txt", "../d.txt").error().code, kFtpInvalidName);
  // The connection is still usable after the refusals.
  EXPECT_EQ(conn.Size("c.txt").value_or(-2), 1);
}

}  // namespace
}  // namespace pallax
