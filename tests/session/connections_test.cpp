// The program's connection operations (log lines, window effects, the main
// connection's handlers as every AppContext wires them, the presence
// convention) against a real pyftpdlib server on 127.0.0.1.
#include "session/connections.h"

#include <gtest/gtest.h>

#include <iostream>

#include "remote/remote_test_util.h"
#include "remote/server.h"
#include "session/app_context.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::CountOf;
using test::FtpTestServer;
using test::RecordingUi;
using test::TempDir;
using test::TestBytes;
using Events = std::vector<std::string>;

// Turns on the server's command log, which the tests read with ReadLog to count FTP commands such
// as USER, QUIT and CWD. The count tells how many logins took place, which Connected() alone can't
// show.
FtpTestServer::Options Logged() {
  FtpTestServer::Options o;
  o.log = true;
  return o;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
// The size check has to come first: the sizes are unsigned, so for a text shorter than p the
// subtraction would wrap to a huge position and compare would throw. StartsWith needs no such
// check, since compare from position 0 just takes the characters there are.
bool EndsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

class ConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.ui = &ui;
    // Attaching the log puts its lines into the same event list as the window effects, as "line:"
    // entries, so the tests can check the order between a log line and an effect.
    ui.Attach(ctx.log);
    ctx.mainConn.SetParams(server.params());
    // Both places are filled because ConnectServer takes host and login from the connection's
    // parameters but the folder from ServerDir.
    ctx.state.ServerDir = server.params().directory;
  }

  // Checks a "Connection Error: <text>    (Port: <port>)" line and the
  // window effects after it.
  void ExpectConnectionError(const Events& events, int port) {
    // ASSERT leaves only this helper, not the test that called it, so a caller can't count on
    // events[0] being there afterwards.
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    const std::string& line = events[0];
    const std::string head = "line:Connection Error: ";
    const std::string tail = "    (Port: " + std::to_string(port) + ")";
    EXPECT_TRUE(StartsWith(line, head)) << line;
    EXPECT_TRUE(EndsWith(line, tail)) << line;
    EXPECT_GT(line.size(), head.size() + tail.size()) << "the library's error text is missing: " << line;
    EXPECT_EQ(events[1], "main:on");
    EXPECT_EQ(events[2], "log:shown");
  }

  // Members are destroyed in reverse order, so ctx with its connections goes before the ui it
  // points to and before the server. Declaring ctx earlier would leave it pointing to a ui that is
  // already gone.
  FtpTestServer server{Logged()};
  TempDir local;
  RecordingUi ui;
  AppContext ctx;
};

TEST_F(ConnectionsTest, ConnectServerConnectsToServerDirOnce) {
  server.WriteFile("a.txt", "abc");
  // The working directory comes from ServerDir, not from the connection's parameters.
  FtpParams p = server.params();
  p.directory = "/somewhere/else";
  ctx.mainConn.SetParams(p);

  ASSERT_TRUE(ConnectServer(ctx));
  EXPECT_TRUE(ctx.mainConn.Connected());
  // -2 stands for a failed query. A missing file already answers -1, so the two causes show up as
  // different numbers when the check fails.
  EXPECT_EQ(ServerFileSize(ctx.mainConn, "a.txt").value_or(-2), 3);
  ASSERT_TRUE(ConnectServer(ctx));  // already connected: nothing happens
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);
  EXPECT_TRUE(ui.events().empty()) << ::testing::PrintToString(ui.events());
}

TEST_F(ConnectionsTest, ConnectServerFailureLines) {
  const int refused_port = test::UnusedLocalPort();
  enum Kind { kConnect, kDirectory };
  const struct {
    const char* what;
    std::string password;
    int port;
    std::string server_dir;
    Kind kind;
  } cases[] = {
      {"wrong password", server.password() + "x", server.port(), server.params().directory, kConnect},
      {"nothing listening", server.password(), refused_port, server.params().directory, kConnect},
      {"missing ServerDir", server.password(), server.port(), "/Pallax4/Missing", kDirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    FtpParams p = server.params();
    p.password = c.password;
    p.port = c.port;
    ctx.mainConn.SetParams(p);
    ctx.state.ServerDir = c.server_dir;

    EXPECT_FALSE(ConnectServer(ctx));
    EXPECT_FALSE(ctx.mainConn.Connected());
    const Events events = ui.events();
    // The two kinds of failure report in different orders. A failed connect or login writes its
    // line and then enables the main window; a refused folder enables the window first and then
    // writes its line. Both end by showing the log.
    if (c.kind == kConnect) {
      ExpectConnectionError(events, c.port);
      // The helper may have returned early on an empty list, hence the check. substr(5) cuts off
      // the "line:" prefix.
      if (!events.empty()) std::cout << "  [" << c.what << "] " << events[0].substr(5) << "\n";
    } else {
      EXPECT_EQ(events, (Events{"main:on", "line:ERROR: Read Server Directory...ERROR!", "log:shown"}));
    }
  }
}

TEST_F(ConnectionsTest, ConnectSecondaryCopiesMainCredentialsAndServerDir) {
  server.WriteFile("a.txt", "abc");
  for (FtpConnection* conn : {&ctx.pictureConn, &ctx.databaseConn}) {
    SCOPED_TRACE(conn->name());
    // The stale values differ from the main connection's, so a field that was not copied shows up
    // in the comparisons below or makes the login fail.
    FtpParams stale;
    stale.host = "127.0.0.2";
    stale.port = 1;
    stale.user = "old";
    stale.password = "old";
    stale.directory = "/old";
    conn->SetParams(stale);

    ASSERT_TRUE(ConnectSecondary(ctx, *conn, conn == &ctx.pictureConn ? 2 : 3));
    const FtpParams got = conn->Params();
    EXPECT_EQ(got.host, server.params().host);
    EXPECT_EQ(got.port, server.port());
    EXPECT_EQ(got.user, server.user());
    EXPECT_EQ(got.password, server.password());
    EXPECT_EQ(got.directory, ctx.state.ServerDir);
    EXPECT_EQ(ServerFileSize(*conn, "a.txt").value_or(-2), 3);
  }
  // Connected ones are left as they are.
  ASSERT_TRUE(ConnectSecondary(ctx, ctx.pictureConn, 2));
  ASSERT_TRUE(ConnectSecondary(ctx, ctx.databaseConn, 3));
  // Two logins for two secondary connections: the repeated calls above added none.
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 2);
  EXPECT_FALSE(ctx.mainConn.Connected());  // the main connection only lends its parameters
  EXPECT_TRUE(ui.events().empty()) << ::testing::PrintToString(ui.events());
}

TEST_F(ConnectionsTest, ConnectSecondaryFailureLines) {
  // The order is split as for the main connection, but no "log:shown" follows here. The marker
  // supplies the number in the text; the test itself pairs 2 with pictureConn and 3 with
  // databaseConn.
  const struct {
    int marker;
    bool wrong_password;
    std::string server_dir;
    Events expected;
  } cases[] = {
      {2, true, "/Pallax4/ModularServer", {"line:ERROR: Connect to Server 2 ...ERROR!", "main:on"}},
      {3, true, "/Pallax4/ModularServer", {"line:ERROR: Connect to Server 3 ...ERROR!", "main:on"}},
      {2, false, "/Pallax4/Missing", {"main:on", "line:ERROR: Read Server Directory 2 ...ERROR!"}},
      {3, false, "/Pallax4/Missing", {"main:on", "line:ERROR: Read Server Directory 3 ...ERROR!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.front() + " / " + c.expected.back());
    ui.Clear();
    FtpParams p = server.params();
    if (c.wrong_password) p.password += "x";
    ctx.mainConn.SetParams(p);
    ctx.state.ServerDir = c.server_dir;
    FtpConnection& conn = c.marker == 2 ? ctx.pictureConn : ctx.databaseConn;
    EXPECT_FALSE(ConnectSecondary(ctx, conn, c.marker));
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(ui.events(), c.expected);
  }
}

TEST_F(ConnectionsTest, DisconnectOfMainConnectionReconnectsAtOnce) {
  server.WriteFile("a.txt", "abc");
  ASSERT_TRUE(ConnectServer(ctx));

  // The reconnect happens inside Disconnect, so the connection is open again when the call
  // returns. The server's log shows both halves: one QUIT for the old session, then a second USER
  // and CWD for the new one.
  ctx.mainConn.Disconnect();
  EXPECT_TRUE(ctx.mainConn.Connected());
  EXPECT_EQ(ServerFileSize(ctx.mainConn, "a.txt").value_or(-2), 3);
  const std::string log = server.ReadLog();
  EXPECT_EQ(CountOf(log, "<- QUIT"), 1);
  EXPECT_EQ(CountOf(log, "<- USER "), 2);
  EXPECT_EQ(CountOf(log, "<- CWD /Pallax4/ModularServer"), 2);
  EXPECT_TRUE(ui.events().empty()) << ::testing::PrintToString(ui.events());
}

TEST_F(ConnectionsTest, FailedReconnectAfterDisconnectIsLogged) {
  ASSERT_TRUE(ConnectServer(ctx));
  server.Stop();

  ctx.mainConn.Disconnect();
  EXPECT_FALSE(ctx.mainConn.Connected());
  ExpectConnectionError(ui.events(), server.port());

  // It stays closed until the next ConnectServer.
  server.Restart();
  EXPECT_FALSE(ctx.mainConn.Connected());
  // The parameters are not set again, so this also relies on the restarted server keeping its port
  // and login.
  ASSERT_TRUE(ConnectServer(ctx));
  EXPECT_TRUE(ctx.mainConn.Connected());
}

TEST_F(ConnectionsTest, MainConnectionProgressMovesTransferBar) {
  // 2 * 1024 * 1024 + 5 is 2097157 bytes. The odd 5 bytes keep the size off a round block
  // boundary, so the last position has to match the true byte count.
  const std::string content = TestBytes(2 * 1024 * 1024 + 5, 9);
  server.WriteFile("1234.zip", content);
  test::WriteFileBytes(local / "up.zip", content);
  ASSERT_TRUE(ConnectServer(ctx));

  for (const char* direction : {"download", "upload"}) {
    SCOPED_TRACE(direction);
    // Without clearing, the upload's positions would follow the download's, which end at the full
    // size, and the sorted check would fail.
    ui.Clear();
    Status st = std::string(direction) == "download" ? DownloadFile(ctx.mainConn, "1234.zip", local / "1234.zip")
                                                     : UploadFile(ctx.mainConn, local / "up.zip", "up.zip");
    ASSERT_TRUE(st) << st.error().message;
    const auto positions = ui.transferPositions();
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), static_cast<std::int64_t>(content.size()));
  }
  EXPECT_EQ(test::ReadFileBytes(local / "1234.zip"), content);
  EXPECT_EQ(server.ReadFile("up.zip"), content);
}

TEST_F(ConnectionsTest, FileSizeAndPresence) {
  server.WriteFile("mod.zip", "12345");
  server.WriteFile("startmessage.txt", "");
  ASSERT_TRUE(ConnectServer(ctx));
  // A missing file is a successful answer of -1, not an error, and ServerFileSizeOrZero passes
  // that -1 through. Presence needs a size above 0: 5 counts as present, 0 and -1 do not.
  const struct {
    const char* name;
    std::int64_t size;
    std::int64_t size_or_zero;
    bool present;
  } cases[] = {
      {"mod.zip", 5, 5, true},
      {"startmessage.txt", 0, 0, false},  // a zero-length file counts as absent
      {"missing.txt", -1, -1, false},     // refused SIZE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, c.name);
    ASSERT_TRUE(size.ok()) << size.error().message;
    EXPECT_EQ(size.value(), c.size);
    EXPECT_EQ(ServerFileSizeOrZero(ctx.mainConn, c.name), c.size_or_zero);
    const Result<bool> present = ServerFilePresent(ctx.mainConn, c.name);
    ASSERT_TRUE(present.ok()) << present.error().message;
    EXPECT_EQ(present.value(), c.present);
  }

  // A broken connection is an error, never "missing"; only the progress
  // bar's maximum takes 0 for it.
  server.Kill();
  // The same call gave 5 in the table above, so the 0 comes from the broken connection and not
  // from the file.
  EXPECT_EQ(ServerFileSizeOrZero(ctx.mainConn, "mod.zip"), 0);
  EXPECT_FALSE(ServerFileSize(ctx.mainConn, "mod.zip").ok());
  EXPECT_FALSE(ServerFilePresent(ctx.mainConn, "mod.zip").ok());
}

TEST_F(ConnectionsTest, TransferWrappersRaiseFailuresToTheCaller) {
  server.WriteFile("old.zip", "x");
  ASSERT_TRUE(ConnectServer(ctx));

  Status st = DownloadFile(ctx.mainConn, "missing.zip", local / "missing.zip");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpFileMissing);
  EXPECT_FALSE(fs::exists(local / "missing.zip"));

  st = UploadFile(ctx.mainConn, local / "missing.zip", "new.zip");
  ASSERT_FALSE(st);
  // The error code tells a local problem from a refusal by the server, and the upload must not
  // leave an empty new.zip behind on the server.
  EXPECT_EQ(st.error().code, kFtpLocalFile);
  EXPECT_FALSE(server.Exists("new.zip"));

  ASSERT_TRUE(DeleteFile(ctx.mainConn, "old.zip"));
  EXPECT_FALSE(server.Exists("old.zip"));
  st = DeleteFile(ctx.mainConn, "old.zip");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpFileMissing);
  // None of this is logged: the callers decide what to report.
  EXPECT_TRUE(ctx.log.Lines().empty());
}

}  // namespace
}  // namespace pallax
