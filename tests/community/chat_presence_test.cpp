// The chat window's server side against a real FTP server on loopback: the
// admin presence marker adminonline.txt and the donor list.
#include "community/chat_presence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/app_context.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;

// Checks the two sides of one small marker file on the FTP server: AdminPresence uploads and
// deletes it, and RefreshChatSide reads it to tell whether an admin is online. The fixture points
// the context at a loopback server and records what the user would be shown. AdminMode and the
// opt-in file decide whether Announce does anything, so a test sets them before calling it. The
// server keeps a log, from which a test can prove that no upload or deletion was sent.
class ChatPresenceTest : public ::testing::Test {
 protected:
  ChatPresenceTest() : server(FtpTestServer::Options{.log = true}) {
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = tmp / "data";
    fs::create_directories(ctx.state.DataDir);
    ctx.prompter = &prompter;
  }

  // The file is written empty: that it exists is enough to opt in.
  void OptIn() { WriteFileBytes(ctx.state.DataDir / kAdminChatOptInName, ""); }

  TempDir tmp{"pallax-chat"};
  FtpTestServer server;
  AppContext ctx;
  RecordingPrompter prompter;
};

TEST_F(ChatPresenceTest, AnOptedInAdminIsPresentFromOpeningUntilClosing) {
  ctx.state.AdminMode = true;
  OptIn();
  AdminPresence presence;
  ASSERT_TRUE(presence.Announce(ctx).ok());
  EXPECT_EQ(server.ReadFile(kAdminPresenceName), "ONLINE\r\n");
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "Admin" / kAdminChatStateName), "ONLINE\r\n");
  EXPECT_TRUE(presence.announced());
  // Compared as an optional, because an empty value means that the status is unknown; that would
  // fail here just as false would.
  EXPECT_EQ(RefreshChatSide(ctx).adminOnline, std::optional<bool>(true));

  ASSERT_TRUE(presence.Withdraw(ctx).ok());
  EXPECT_FALSE(server.Exists(kAdminPresenceName));
  EXPECT_FALSE(presence.announced());
  EXPECT_EQ(RefreshChatSide(ctx).adminOnline, std::optional<bool>(false));
  EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(ChatPresenceTest, TheEndOfTheProgramWithdrawsAStandingAnnouncement) {
  ctx.state.AdminMode = true;
  OptIn();
  AdminPresence presence;
  ASSERT_TRUE(presence.Announce(ctx).ok());
  ASSERT_TRUE(server.Exists(kAdminPresenceName));
  // The main connection may be held by a worker when the program closes.
  auto held = ctx.mainConn.Lock();
  presence.WithdrawAtEnd(ctx);
  EXPECT_FALSE(server.Exists(kAdminPresenceName));
  EXPECT_FALSE(presence.announced());
}

TEST_F(ChatPresenceTest, WhoDoesNotAnnounceLeavesTheMarkerAlone) {
  struct Case {
    const char* name;
    bool adminMode;
    bool optIn;
  };
  const Case cases[] = {
      {"admin without AdminChat.txt", true, false},
      {"user with AdminChat.txt", false, true},
      {"user", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes back the opt-in of an earlier row; removing a file that is not there is no error.
    fs::remove(ctx.state.DataDir / kAdminChatOptInName);
    ctx.state.AdminMode = c.adminMode;
    if (c.optIn) OptIn();
    // Another admin's marker stays as it is.
    server.WriteFile(kAdminPresenceName, "ONLINE\r\n");
    AdminPresence presence;
    EXPECT_TRUE(presence.Announce(ctx).ok());
    EXPECT_TRUE(presence.Withdraw(ctx).ok());
    presence.WithdrawAtEnd(ctx);
    EXPECT_EQ(server.ReadFile(kAdminPresenceName), "ONLINE\r\n");
    EXPECT_FALSE(fs::exists(ctx.state.DataDir / "Admin" / kAdminChatStateName));
  }
  // The log covers the three rows together. An upload of the same ONLINE text would leave the
  // marker looking untouched, so comparing its contents is not enough.
  EXPECT_TRUE(ServerCommands(server, "STOR").empty());
  EXPECT_TRUE(ServerCommands(server, "DELE").empty());
}

TEST_F(ChatPresenceTest, AFailedAnnouncementIsShownAndNotRemembered) {
  ctx.state.AdminMode = true;
  OptIn();
  server.Stop();
  AdminPresence presence;
  EXPECT_FALSE(presence.Announce(ctx).ok());
  // A failed upload must not count as announced, since there is no marker of ours to withdraw
  // later.
  EXPECT_FALSE(presence.announced());
  EXPECT_FALSE(prompter.errors().empty());
}

TEST_F(ChatPresenceTest, RefreshReadsTheMarkerSizeAndTheDonorList) {
  // No marker, no donor list: offline, nothing to show.
  ChatSideState state = RefreshChatSide(ctx);
  EXPECT_EQ(state.adminOnline, std::optional<bool>(false));
  EXPECT_FALSE(state.donors.has_value());

  // An empty marker is no presence.
  server.WriteFile(kAdminPresenceName, "");
  server.WriteFile(kDonorListName, "Anna 5 EUR\r\n\r\nBert\r\n");
  state = RefreshChatSide(ctx);
  EXPECT_EQ(state.adminOnline, std::optional<bool>(false));
  ASSERT_TRUE(state.donors.has_value());
  // The blank line counts as an entry: the list is "Anna 5 EUR", "" and "Bert", which puts Bert at
  // index 2.
  EXPECT_EQ(state.donors->size(), 3u);
  EXPECT_EQ((*state.donors)[0], "Anna 5 EUR");
  // The list is also saved byte for byte in the data folder, where the refresh after the server's
  // stop finds it.
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / kDonorListName), "Anna 5 EUR\r\n\r\nBert\r\n");

  // The server gone: the status is unknown, the copy from before is shown.
  server.Stop();
  state = RefreshChatSide(ctx);
  EXPECT_FALSE(state.adminOnline.has_value());
  ASSERT_TRUE(state.donors.has_value());
  EXPECT_EQ((*state.donors)[2], "Bert");
  // A refresh that fails stays silent, unlike a failed announcement, which shows an error.
  EXPECT_TRUE(prompter.errors().empty());
}

}  // namespace
}  // namespace pallax::test
