// FtpConnection against a real pyftpdlib server on 127.0.0.1.
#include "remote/ftp_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "remote_test_util.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::CountOf;
using test::FolderEntries;
using test::FtpTestServer;
using test::TempDir;
using test::TestBytes;

// Options with the command log on. ReadLog then shows the commands the server received as "<-
// COMMAND", and tests count those lines to learn what really went over the wire.
FtpTestServer::Options Logged() {
  FtpTestServer::Options o;
  o.log = true;
  return o;
}

// Each test begins with an open connection, so the log already holds one login and the set-up
// commands. A later count of one USER line therefore means that no operation logged in again.
class FtpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn.SetParams(server.params());
    Status st = conn.Connect();
    // A fatal failure in SetUp keeps the test body from running, so the bodies may assume a
    // connected conn.
    ASSERT_TRUE(st) << st.error().message;
  }

  // Declared first so that it is destroyed last: conn and local go before the server does.
  FtpTestServer server{Logged()};
  TempDir local;
  FtpConnection conn{"test"};
};

TEST_F(FtpConnectionTest, SizeOfPresentZeroLengthAndMissingFiles) {
  server.WriteFile("mod.zip", TestBytes(123457));
  server.WriteFile("empty.txt", "");
  server.WriteFile("my mod #1 (50%) ä.zip", TestBytes(77));
  std::filesystem::create_directories(server.path("folder"));

  // A missing file and a directory give the value -1 and not an error, so callers must tell -1
  // from 0, the size of an empty file.
  const struct {
    std::string name;
    std::int64_t size;
  } cases[] = {
      {"mod.zip", 123457},
      {"empty.txt", 0},
      {"missing.zip", -1},
      {"my mod #1 (50%) ä.zip", 77},  // escaped in the URL, sent as written
      {"folder", -1},                   // a directory has no size
  };
  for (const auto& c : cases) {
    Result<std::int64_t> size = conn.Size(c.name);
    ASSERT_TRUE(size.ok()) << c.name << ": " << size.error().message;
    EXPECT_EQ(size.value(), c.size) << c.name;
  }
  // A refused SIZE leaves the control connection in place: one login in all.
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);
}

TEST_F(FtpConnectionTest, NamesThatCouldLeaveTheDirectoryAreRefused) {
  // A file one level up that a "../" name would reach.
  test::WriteFileBytes(server.root() / "Pallax4" / "outside.txt", "keep");
  server.WriteFile("inside.txt", "keep");
  test::WriteFileBytes(local / "up.txt", "upload");

  // The names fall into three groups: the empty name and names of directories, names with a
  // separator of either kind, and names with control characters. A line break would end the FTP
  // command early and start a second one, here DELE inside.txt. The explicit length 12 keeps the
  // NUL and the x; without it the string would stop at the NUL and be the valid name inside.txt.
  const std::string names[] = {
      "../outside.txt", "..", ".", "", "sub/inside.txt", "/Pallax4/outside.txt", "..\\outside.txt",
      "inside.txt\r\nDELE inside.txt", "inside.txt\nDELE inside.txt", std::string("inside.txt\0x", 12),
      "a\tb"};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    Result<std::int64_t> size = conn.Size(name);
    ASSERT_FALSE(size.ok());
    EXPECT_EQ(size.error().code, kFtpInvalidName);
    Status st = conn.Download(name, local / "down.txt");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, kFtpInvalidName);
    st = conn.Upload(local / "up.txt", name);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, kFtpInvalidName);
    st = conn.Delete(name);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, kFtpInvalidName);
  }
  EXPECT_EQ(test::ReadFileBytes(server.root() / "Pallax4" / "outside.txt"), "keep");
  EXPECT_EQ(server.ReadFile("inside.txt"), "keep");
  EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{"up.txt"});
  // The refusal has to come before a command is sent. Zero DELE lines covers both conn.Delete and
  // the commands hidden behind the line breaks.
  EXPECT_EQ(CountOf(server.ReadLog(), "<- DELE"), 0);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- STOR"), 0);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- RETR"), 0);
}

TEST_F(FtpConnectionTest, DownloadReplacesExistingLocalFileWithExactBytes) {
  const std::string content = TestBytes(300000, 7);  // every byte value, CR and LF included
  server.WriteFile("1234.zip", content);
  // In-place writing without truncation would leave 200000 old bytes after the 300000 new ones,
  // and the comparison would show them.
  test::WriteFileBytes(local / "1234.zip", std::string(500000, 'x'));  // longer than the new file

  Status st = conn.Download("1234.zip", local / "1234.zip");
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(test::ReadFileBytes(local / "1234.zip"), content);
  EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{"1234.zip"});
}

TEST_F(FtpConnectionTest, DownloadOfZeroLengthFileGivesEmptyFile) {
  server.WriteFile("startmessage.txt", "");
  Status st = conn.Download("startmessage.txt", local / "startmessage.txt");
  ASSERT_TRUE(st) << st.error().message;
  ASSERT_TRUE(fs::exists(local / "startmessage.txt"));
  EXPECT_EQ(fs::file_size(local / "startmessage.txt"), 0u);
  EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{"startmessage.txt"});
}

TEST_F(FtpConnectionTest, FailedDownloadLeavesLocalFolderAsItWas) {
  test::WriteFileBytes(local / "old.txt", "old content");
  // The first two rows fail at the server, the third on the local side: present.txt exists
  // remotely, so the missing folder is what stops it. The folder check after each row also shows
  // that no-such-folder is not created.
  const struct {
    std::string remote;
    fs::path target;
    int code;
  } cases[] = {
      {"missing.zip", local / "new.zip", kFtpFileMissing},
      {"missing.zip", local / "old.txt", kFtpFileMissing},              // existing target kept
      {"present.txt", local / "no-such-folder" / "x.txt", kFtpLocalFile},  // cannot write there
  };
  server.WriteFile("present.txt", "data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote + " -> " + c.target.string());
    Status st = conn.Download(c.remote, c.target);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, c.code) << st.error().message;
    EXPECT_FALSE(st.error().message.empty());
    EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(test::ReadFileBytes(local / "old.txt"), "old content");
  }
  // The control connection survives refused files.
  EXPECT_TRUE(conn.Connected());
  ASSERT_TRUE(conn.Download("present.txt", local / "present.txt"));
  EXPECT_EQ(test::ReadFileBytes(local / "present.txt"), "data");
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);
}

TEST_F(FtpConnectionTest, UploadCreatesOrReplacesRemoteFile) {
  // After the first row the file must hold the 9 bytes of the new log alone; a tail of o's would
  // mean that the old file was overwritten in part.
  server.WriteFile("ServerLog.log", std::string(100000, 'o'));  // longer than the upload
  const struct {
    std::string remote;
    std::string content;
  } cases[] = {
      {"ServerLog.log", "new log\r\n"},   // replaced, not appended
      {"1234.inf", TestBytes(250000, 3)},  // new, binary
      {"empty.txt", ""},
      {"name with space.txt", "spaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote);
    test::WriteFileBytes(local / "upload.bin", c.content);
    Status st = conn.Upload(local / "upload.bin", c.remote);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(server.ReadFile(c.remote), c.content);
  }
  EXPECT_EQ(CountOf(server.ReadLog(), "<- APPE"), 0);
}

TEST_F(FtpConnectionTest, UploadOfMissingLocalFileFailsWithoutTouchingServer) {
  server.WriteFile("keep.txt", "keep");
  // Sending STOR before opening the source could empty or replace keep.txt, so the local file has
  // to be checked first.
  Status st = conn.Upload(local / "missing.txt", "keep.txt");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpLocalFile);
  EXPECT_EQ(server.ReadFile("keep.txt"), "keep");
}

TEST_F(FtpConnectionTest, DeleteRemovesFileAndReportsMissingOne) {
  server.WriteFile("old.zip", "x");
  server.WriteFile("other.zip", "y");
  Status st = conn.Delete("old.zip");
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_FALSE(server.Exists("old.zip"));
  EXPECT_TRUE(server.Exists("other.zip"));

  st = conn.Delete("old.zip");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpFileMissing);
  // Still usable on the same control connection.
  EXPECT_TRUE(conn.Connected());
  // -2 stands for an error here, because -1 is a valid answer meaning no size.
  EXPECT_EQ(conn.Size("other.zip").value_or(-2), 1);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);
}

TEST_F(FtpConnectionTest, ProgressReportsIncreasingCountsEndingAtFileSize) {
  // 3145745 bytes: the 17 extra keep the size off a round block boundary, so the last report must
  // count a partial block.
  const std::string content = TestBytes(3 * 1024 * 1024 + 17, 5);
  server.WriteFile("big.zip", content);
  test::WriteFileBytes(local / "up.zip", content);

  std::vector<std::int64_t> seen;
  conn.SetProgressHandler([&](std::int64_t n) { seen.push_back(n); });

  for (const char* direction : {"download", "upload"}) {
    SCOPED_TRACE(direction);
    // Counting starts again for each transfer. Without the clear, the list would fall from 3145745
    // to a smaller number at the start of the upload and fail the order check.
    seen.clear();
    Status st = std::string(direction) == "download" ? conn.Download("big.zip", local / "big.zip")
                                                     : conn.Upload(local / "up.zip", "up.zip");
    ASSERT_TRUE(st) << st.error().message;
    ASSERT_FALSE(seen.empty());
    // less_equal makes equal neighbours count as out of order, so a total reported twice, such as
    // 5, 5, fails as well.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), std::less_equal<>())) << "counts must increase";
    EXPECT_GT(seen.front(), 0);
    EXPECT_EQ(seen.back(), static_cast<std::int64_t>(content.size()));
  }
  EXPECT_EQ(server.ReadFile("up.zip"), content);
}

TEST_F(FtpConnectionTest, ExtendedPassiveModeForEveryDataConnection) {
  server.WriteFile("a.txt", "a");
  ASSERT_TRUE(conn.Download("a.txt", local / "a.txt"));
  test::WriteFileBytes(local / "b.txt", "b");
  ASSERT_TRUE(conn.Upload(local / "b.txt", "b.txt"));

  const std::string log = server.ReadLog();
  const auto feat = log.find("<- FEAT");
  const auto epsv_all = log.find("<- EPSV ALL");
  const auto cwd = log.find("<- CWD /Pallax4/ModularServer");
  ASSERT_NE(feat, std::string::npos) << log;
  ASSERT_NE(epsv_all, std::string::npos) << log;
  ASSERT_NE(cwd, std::string::npos) << log;
  // The answer to FEAT tells whether the server knows EPSV, so it has to come first. EPSV ALL
  // promises the server that no other kind of data connection will be asked for; after it a PASV
  // or PORT is to be refused, and the zero counts at the end check that the client keeps the
  // promise.
  EXPECT_LT(feat, epsv_all);
  EXPECT_LT(epsv_all, cwd);
  // Sent once for the login, not per transfer. The count after this one includes the line end in
  // its search text, so EPSV ALL is not taken for a plain EPSV.
  EXPECT_EQ(CountOf(log, "<- EPSV ALL"), 1) << log;
  // One EPSV per data connection (the download and the upload); never PASV or PORT.
  EXPECT_EQ(CountOf(log, "<- EPSV\n") + CountOf(log, "<- EPSV\r\n"), 2) << log;
  EXPECT_EQ(CountOf(log, "<- PASV"), 0);
  EXPECT_EQ(CountOf(log, "<- PORT"), 0);
  EXPECT_EQ(CountOf(log, "<- TYPE A"), 0);
}

// Older servers: without EPSV the client sends no "EPSV ALL" and falls back to
// PASV; without SIZE every file counts as having no size.
TEST(FtpOlderServerTest, MissingEpsvOrSize) {
  // The two commands are independent: with SIZE alone disabled, EPSV ALL is still sent and Size
  // gives -1, yet the 4 bytes of a.txt are downloaded in full. So a download must not need a known
  // size.
  const struct {
    std::vector<std::string> disabled;
    bool epsv_all;
    std::int64_t size;
  } cases[] = {
      {{"EPSV"}, false, 4},
      {{"SIZE"}, true, -1},
      {{"EPSV", "SIZE"}, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.disabled));
    FtpTestServer::Options o;
    o.log = true;
    o.disabled_commands = c.disabled;
    FtpTestServer server(o);
    TempDir local;
    server.WriteFile("a.txt", "abcd");
    FtpConnection conn("test");
    conn.SetParams(server.params());
    Status st = conn.Connect();
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(conn.Size("a.txt").value_or(-2), c.size);
    st = conn.Download("a.txt", local / "a.txt");
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(test::ReadFileBytes(local / "a.txt"), "abcd");
    const std::string log = server.ReadLog();
    // Shows that the log has the login's commands; on an empty log the missing EPSV ALL would
    // prove nothing.
    ASSERT_NE(log.find("<- FEAT"), std::string::npos);
    EXPECT_EQ(log.find("<- EPSV ALL") != std::string::npos, c.epsv_all) << log;
  }
}

TEST_F(FtpConnectionTest, OperationsNeedAConnection) {
  server.WriteFile("a.txt", "a");
  FtpConnection fresh("fresh");
  fresh.SetParams(server.params());
  EXPECT_FALSE(fresh.Connected());
  Result<std::int64_t> size = fresh.Size("a.txt");
  ASSERT_FALSE(size.ok());
  EXPECT_EQ(size.error().code, kFtpNotConnected);
  Status st = fresh.Download("a.txt", local / "a.txt");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpNotConnected);
  EXPECT_FALSE(fs::exists(local / "a.txt"));

  conn.Disconnect();
  EXPECT_FALSE(conn.Connected());
  st = conn.Delete("a.txt");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpNotConnected);
  EXPECT_TRUE(server.Exists("a.txt"));
}

TEST_F(FtpConnectionTest, DisconnectClosesControlConnectionCallsHandlerAndConnectWorksAgain) {
  server.WriteFile("a.txt", "abc");
  int calls = 0;
  // Starts as true so that the later check passes only if the handler ran and saw a closed
  // connection.
  bool connected_in_handler = true;
  // The handler calls back into conn, so the connection must be marked closed and its lock
  // released before the handler is called.
  conn.SetDisconnectHandler([&] {
    ++calls;
    connected_in_handler = conn.Connected();
    // The handler runs without the connection's lock: another thread can take it.
    auto other = std::async(std::launch::async, [&] { return conn.Connected(); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  });

  conn.Disconnect();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(connected_in_handler);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- QUIT"), 1);

  // Without an open connection there is nothing to report.
  conn.Disconnect();
  EXPECT_EQ(calls, 1);

  // The parameters are kept over a disconnect. The new control connection needs its own login and
  // its own EPSV ALL, so both counts go to 2.
  Status st = conn.Connect();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(conn.Size("a.txt").value_or(-2), 3);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 2);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- EPSV ALL"), 2);
}

TEST_F(FtpConnectionTest, ServerGoneMakesConnectionClosedUntilReconnect) {
  server.WriteFile("a.txt", "abc");
  server.Kill();
  // The first use notices that the control connection is gone.
  Result<std::int64_t> size = conn.Size("a.txt");
  // The code of this first failure is left open; kFtpNotConnected is required from the second call
  // on, once the loss has been noticed.
  ASSERT_FALSE(size.ok());
  EXPECT_FALSE(conn.Connected());
  size = conn.Size("a.txt");
  ASSERT_FALSE(size.ok());
  EXPECT_EQ(size.error().code, kFtpNotConnected);

  server.Restart();
  EXPECT_FALSE(conn.Connected());
  Status st = conn.Connect();
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(conn.Size("a.txt").value_or(-2), 3);
}

TEST_F(FtpConnectionTest, ClosedControlConnectionIsNotReplacedBehindTheCallersBack) {
  server.WriteFile("a.txt", "abc");
  test::WriteFileBytes(local / "b.txt", "b");
  server.Restart();  // closes the control connection; a server is there again at once
  // The log outlives the restart and still shows the login from SetUp, so a second USER line below
  // would give a hidden reconnect away.
  ASSERT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);

  Result<std::int64_t> size = conn.Size("a.txt");
  ASSERT_FALSE(size.ok());
  EXPECT_EQ(size.error().code, kFtpNotConnected);
  Status st = conn.Upload(local / "b.txt", "b.txt");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpNotConnected);
  EXPECT_FALSE(server.Exists("b.txt"));
  EXPECT_FALSE(conn.Connected());
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);
}

TEST_F(FtpConnectionTest, ServerKilledDuringDownloadLeavesNoFile) {
  // Sparse: cheap on disk, far larger than what the socket buffers hold.
  constexpr std::int64_t kSize = 256LL * 1024 * 1024;
  test::WriteFileBytes(server.path("huge.zip"), "");
  fs::resize_file(server.path("huge.zip"), kSize);
  test::WriteFileBytes(local / "huge.zip", "previous archive");

  // -1 means not killed yet. The first progress report sets it and kills the server, and later
  // reports leave both alone.
  std::int64_t at_kill = -1;
  conn.SetProgressHandler([&](std::int64_t n) {
    if (at_kill < 0) {
      at_kill = n;
      server.Kill();
    }
  });
  Status st = conn.Download("huge.zip", local / "huge.zip");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().code == kFtpTransferFailed || st.error().code == kFtpFileMissing)
      << st.error().code << " " << st.error().message;
  EXPECT_FALSE(st.error().message.empty());
  // Proves that the kill fell inside the transfer: some bytes had arrived, but fewer than the
  // whole file.
  ASSERT_GT(at_kill, 0);
  EXPECT_LT(at_kill, kSize);
  // Neither a partial file under the target name nor a temporary file.
  EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{"huge.zip"});
  EXPECT_EQ(test::ReadFileBytes(local / "huge.zip"), "previous archive");
  EXPECT_FALSE(conn.Connected());
}

// A broken or hostile server: a download counts only when the server closed
// the transfer with success and sent exactly the bytes it announced; a slow
// or silent server is cut off. Nothing replaces the old local file.
TEST(FtpFaultyServerTest, DownloadFailsAndKeepsTheOldFile) {
  const std::string content = TestBytes(20000, 5);
  struct Case {
    const char* name;
    FtpTestServer::Options options;
    const char* message;  // the error's text holds this
  };
  auto with = [](auto change) {
    FtpTestServer::Options o;
    o.log = true;
    change(o);
    return o;
  };
  // size_delta is added to the size the server announces: 20000 - 19940 = 60 and 20000 + 1000 =
  // 21000, the numbers in the messages. An entry in failing_commands is the command, an equals
  // sign and the reply to give; nothing after the sign means no reply. The last two rows end
  // through different limits, the transfer speed and the reply wait.
  const Case cases[] = {
      {"SIZE announces fewer bytes than sent", with([](auto& o) { o.size_delta = -19940; }),
       "more than the 60 bytes"},
      {"SIZE announces more bytes than sent", with([](auto& o) { o.size_delta = 1000; }),
       "20000 of the 21000 bytes"},
      {"421 at RETR", with([](auto& o) { o.failing_commands = {"RETR=421 Server shutting down, try later."}; }),
       "421 Server shutting down, try later."},
      {"trickle of about a byte per second", with([](auto& o) { o.throttle = 1; }), "slow"},
      {"no reply to RETR", with([](auto& o) { o.failing_commands = {"RETR="}; }), "reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FtpTestServer server(c.options);
    TempDir local;
    server.WriteFile("Modlist_Server.txt", content);
    test::WriteFileBytes(local / "Modlist_Server.txt", "old list");
    FtpConnection conn("test");
    conn.SetParams(server.params());
    // The limits of the program (1 KB/s for 30 s, 30 s for a reply) shortened.
    conn.SetTimeLimits({.lowSpeedBytesPerSecond = 1024, .lowSpeedSeconds = 2, .replyTimeoutSeconds = 2});
    Status st = conn.Connect();
    ASSERT_TRUE(st) << st.error().message;

    st = conn.Download("Modlist_Server.txt", local / "Modlist_Server.txt");
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find(c.message), std::string::npos) << st.error().message;
    // The message has to name the limit that was hit; this general timeout text would not tell the
    // reader which one.
    EXPECT_EQ(st.error().message.find("Timeout was reached"), std::string::npos) << st.error().message;
    EXPECT_EQ(test::ReadFileBytes(local / "Modlist_Server.txt"), "old list");
    EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{"Modlist_Server.txt"});
  }
}

// A download into a temporary file the caller made: the same checks as a
// download to a target; the file holds exactly the server's bytes and stays
// under its name for the caller, or is gone when anything failed.
TEST(FtpDownloadIntoTest, TakesTheSameChecksAndLeavesNoFileWhenItFails) {
  const std::string content = TestBytes(20000, 3);
  struct Case {
    const char* name;
    std::string remote;
    FtpTestServer::Options options;
    int code;  // 0: the download succeeds
  };
  auto with = [](auto change) {
    FtpTestServer::Options o;
    change(o);
    return o;
  };
  // The first row leaves the file in place. The others fail at different points: after the data,
  // at the RETR command, at a file that is not there, and at the name check; the temporary file
  // must be gone in each.
  const Case cases[] = {
      {"complete", "1234.zip", {}, 0},
      {"SIZE announces more bytes than sent", "1234.zip", with([](auto& o) { o.size_delta = 1000; }),
       kFtpTransferFailed},
      {"421 at RETR", "1234.zip", with([](auto& o) { o.failing_commands = {"RETR=421 Server shutting down."}; }),
       kFtpTransferFailed},
      {"missing on the server", "5678.zip", {}, kFtpFileMissing},
      {"a name that leaves the directory", "../1234.zip", {}, kFtpInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtpTestServer server(c.options);
    server.WriteFile("1234.zip", content);
    TempDir local;
    FtpConnection conn("test");
    conn.SetParams(server.params());
    ASSERT_TRUE(conn.Connect());
    Result<TempFile> temp = CreateTempBeside(local / "1234.zip");
    ASSERT_TRUE(temp.ok());
    // Copied before the move below, since temp gives up its contents to DownloadInto and should
    // not be asked for the path afterwards.
    const fs::path held = temp->path;

    Status st = conn.DownloadInto(c.remote, std::move(temp).value());
    if (c.code == 0) {
      ASSERT_TRUE(st) << st.error().message;
      EXPECT_EQ(test::ReadFileBytes(held), content);
      // The file keeps its temporary name; moving it to 1234.zip is left to the caller.
      EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{held.filename().string()});
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().code, c.code) << st.error().message;
      EXPECT_EQ(FolderEntries(local.path()), std::vector<std::string>{});
    }
  }
}

// Both threads use conn without a lock in the test, so FtpConnection itself has to finish one Size
// or Download before the next one starts.
TEST_F(FtpConnectionTest, TwoThreadsShareOneConnectionOneAtATime) {
  constexpr int kFiles = 12;
  constexpr int kRounds = 3;
  // Each file has its own length and seed, from 1000 bytes for f0.bin to 88109 for f11.bin, so an
  // answer or data that belongs to another file shows up as a wrong size or wrong bytes.
  for (int i = 0; i < kFiles; ++i) server.WriteFile("f" + std::to_string(i) + ".bin", TestBytes(1000 + i * 7919, i));

  auto worker = [&](int id) {
    int good = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        // The worker's id in the name keeps the two from writing the same local file, as in
        // t1-f0.bin and t2-f0.bin.
        const fs::path target = local / ("t" + std::to_string(id) + "-" + name);
        // A failed step skips the count, so a single error leaves the result below 36, which is 12
        // files times 3 rounds.
        if (conn.Size(name).value_or(-1) != 1000 + i * 7919) continue;
        if (!conn.Download(name, target)) continue;
        if (test::ReadFileBytes(target) == TestBytes(1000 + i * 7919, i)) ++good;
      }
    }
    return good;
  };
  auto a = std::async(std::launch::async, worker, 1);
  auto b = std::async(std::launch::async, worker, 2);
  EXPECT_EQ(a.get(), kFiles * kRounds);
  EXPECT_EQ(b.get(), kFiles * kRounds);
  EXPECT_EQ(CountOf(server.ReadLog(), "<- USER "), 1);
}

TEST(FtpConnectTest, ConnectFailuresAreTold) {
  FtpTestServer server;
  struct Case {
    const char* what;
    FtpParams params;
    int code;
  };
  // Each variant changes one field of parameters that work, so the expected code can come from
  // that field alone.
  FtpParams wrong_password = server.params();
  wrong_password.password += "-wrong";
  FtpParams wrong_user = server.params();
  wrong_user.user = "nobody";
  FtpParams refused = server.params();
  refused.port = test::UnusedLocalPort();
  FtpParams missing_dir = server.params();
  missing_dir.directory = "/Pallax4/NoSuchDir";
  FtpParams file_as_dir = server.params();
  test::WriteFileBytes(server.root() / "plain.txt", "x");
  file_as_dir.directory = "/plain.txt";

  // The first three fail before or during the login; the last two log in and fail at the
  // directory, which has a code of its own. Connect must not leave such a session open, as the
  // Connected check shows.
  const Case cases[] = {
      {"wrong password", wrong_password, kFtpConnectFailed},
      {"wrong user", wrong_user, kFtpConnectFailed},
      {"nothing listening", refused, kFtpConnectFailed},
      {"missing directory", missing_dir, kFtpDirectoryFailed},
      {"directory is a file", file_as_dir, kFtpDirectoryFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FtpConnection conn("test");
    conn.SetParams(c.params);
    Status st = conn.Connect();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code, c.code) << st.error().message;
    EXPECT_FALSE(st.error().message.empty());
    EXPECT_FALSE(conn.Connected());
  }
}

// A server that takes the connection and never answers (no greeting): the
// message names the time the connection really waited for it. The wait of a
// connection that is being made ends with the connect time limit, which is
// shorter than the program's reply limit.
TEST(FtpConnectTest, AServerThatNeverAnswersIsGivenUpWithTheTimeWaited) {
  // The system accepts connections into the listen queue; nothing ever reads
  // or writes them.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0, which lets the system pick a free one; getsockname then writes
  // the chosen port back into addr.
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  FtpConnection conn("test");
  conn.SetParams(FtpParams{"127.0.0.1", ntohs(addr.sin_port), "user", "password", "/"});
  // The test means something only while the reply limit is the longer one: otherwise the wait
  // could end by that limit and the text would not show which of them applied.
  ASSERT_GT(kFtpTimeLimits.replyTimeoutSeconds, kFtpConnectTimeoutSeconds);
  Status st = conn.Connect();
  ::close(listener);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, kFtpConnectFailed);
  const std::string said = "no reply within " + std::to_string(kFtpConnectTimeoutSeconds) + " s";
  EXPECT_NE(st.error().message.find(said), std::string::npos) << st.error().message;
}

TEST(FtpConnectTest, RelativeAndRootWorkingDirectories) {
  FtpTestServer::Options o;
  o.server_dir = "/Pallax4/ModularServer";
  FtpTestServer server(o);
  // Name and size differ between the two directories, 2 bytes at the root and 5 in the server
  // folder, so a wrong working directory gives -1 instead of the expected size.
  test::WriteFileBytes(server.root() / "top.txt", "12");
  server.WriteFile("deep.txt", "12345");
  // A path without a leading slash is taken from the login directory, and a trailing slash makes
  // no difference.
  const struct {
    std::string dir;
    std::string name;
    std::int64_t size;
  } cases[] = {
      {"/", "top.txt", 2},
      {"", "top.txt", 2},  // the login directory, "/" here
      {"Pallax4/ModularServer", "deep.txt", 5},
      {"/Pallax4/ModularServer/", "deep.txt", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    FtpConnection conn("test");
    FtpParams p = server.params();
    p.directory = c.dir;
    conn.SetParams(p);
    Status st = conn.Connect();
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(conn.Size(c.name).value_or(-2), c.size);
  }
}

}  // namespace
}  // namespace pallax
