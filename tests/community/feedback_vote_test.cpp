// The feedback vote against a real FTP server on loopback: the vote file, and
// the marker that is written only once the server holds the vote.
#include "community/feedback_vote.h"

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

// Both kinds of Send switch, the name and the close go into one vector, so a test that compares
// the whole vector checks the order across callbacks and also that nothing extra was called.
class RecordingVoteHost : public VoteHost {
 public:
  void ShowName(const std::string& name) override { events.push_back("name:" + name); }
  void SetSendEnabled(bool enabled) override { events.push_back(enabled ? "send:on" : "send:off"); }
  void CloseVoteWindow() override { events.push_back("close"); }
  std::vector<std::string> events;
};

// Each test starts with a running server, an existing empty data folder and a request that is
// valid as it stands. The server is declared before the context, so its parameters are ready when
// the constructor body copies them.
class FeedbackVoteTest : public ::testing::Test {
 protected:
  FeedbackVoteTest() : server(FtpTestServer::Options{.log = true}) {
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = tmp / "data";
    fs::create_directories(ctx.state.DataDir);
    ctx.prompter = &prompter;
    request.text = LineList{kVoteTextPreset};
    request.name = "Player";
    // The ticks are indexed from zero while wishes are numbered from one, so index 1 is written to
    // the vote as "2" and index 4 as "5".
    request.ticked[1] = true;  // wish 2
    request.ticked[4] = true;  // wish 5
  }

  fs::path Marker() const { return ctx.state.DataDir / kVoteMarkerName; }

  TempDir tmp{"pallax-vote"};
  FtpTestServer server;
  AppContext ctx;
  RecordingPrompter prompter;
  RecordingVoteHost host;
  VoteRequest request;
};

TEST_F(FeedbackVoteTest, ASentVoteIsOnTheServerAndMarksTheInstallation) {
  // Checked before sending, so that the false result further down can only come from the vote just
  // sent.
  ASSERT_TRUE(ShouldOfferVote(ctx.state.DataDir));
  const Status sent = SendVote(ctx, host, request);
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  const std::string expected =
      "Optional: Text (Wishes, Ideas, Bugs)\r\n----- FINISH USER TEXT -----\r\nUSERNAME: Player\r\nVOTED for: \r\n"
      "2\r\n5\r\n";
  EXPECT_EQ(server.ReadFile("Player.fed"), expected);
  // The marker holds the same bytes as the file on the server, not just an empty flag.
  EXPECT_EQ(ReadFileBytes(Marker()), expected);
  EXPECT_FALSE(ShouldOfferVote(ctx.state.DataDir));
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{"Thank YOU"});
  EXPECT_EQ(host.events, (std::vector<std::string>{"send:off", "close"}));
}

TEST_F(FeedbackVoteTest, WithTheServerStoppedNoMarkerIsWrittenAndTheWindowStays) {
  // The context took its connection parameters in the constructor, so it still points at the
  // address that has stopped answering.
  server.Stop();
  const Status sent = SendVote(ctx, host, request);
  ASSERT_FALSE(sent.ok());
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_TRUE(ShouldOfferVote(ctx.state.DataDir));
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{"Exception Error: 1_Quest"});
  // Send is switched off for the attempt and back on after the failure, and no close follows, so
  // the user can try again from the same window.
  EXPECT_EQ(host.events, (std::vector<std::string>{"send:off", "send:on"}));
  // Nothing of the attempt is left in the data folder.
  EXPECT_TRUE(fs::is_empty(ctx.state.DataDir));

  // Once the server is back the same vote goes through.
  server.Restart();
  host.events.clear();
  ASSERT_TRUE(SendVote(ctx, host, request).ok());
  EXPECT_TRUE(fs::exists(Marker()));
}

TEST_F(FeedbackVoteTest, AFailedUploadOnALiveServerWritesNoMarker) {
  // This server accepts connections but answers STOR with 553, so the failure comes from the
  // upload itself rather than from a missing server. The context has to be pointed at it, because
  // the fixture set up its own.
  FtpTestServer refusing(FtpTestServer::Options{.failing_commands = {"STOR=553 Not allowed"}});
  ctx.mainConn.SetParams(refusing.params());
  ctx.state.ServerDir = refusing.params().directory;
  ASSERT_FALSE(SendVote(ctx, host, request).ok());
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_FALSE(refusing.Exists("Player.fed"));
}

TEST_F(FeedbackVoteTest, WishCountsAndNames) {
  struct Case {
    const char* name;
    std::vector<int> wishes;
    std::string userName;
    const char* shown;       // the message box
    const char* serverFile;  // nullptr: nothing sent
  };
  // A name made up only of separators has nothing left once they are dropped, so it is treated
  // like an empty one and gets a made-up name. From "../a\b:c" the slash, backslash and colon go
  // but the dots stay, which gives "..abc.fed".
  const Case cases[] = {
      {"four wishes", {1, 2, 3, 4}, "Player", "MAX 3 !", nullptr},
      {"no wish", {}, "Player", "MIN 1 !", nullptr},
      {"a name of nothing but separators", {1}, "/\\", "Thank YOU", "AnonymUser4711.fed"},
      {"an empty name is made up", {9}, "", "Thank YOU", "AnonymUser4711.fed"},
      {"separators are dropped from the file name", {1}, "../a\\b:c", "Thank YOU", "..abc.fed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh prompter for each case means the list holds just that case's box. It lives for one
    // pass, so the context must be pointed at the new one before each send.
    RecordingPrompter boxes;
    ctx.prompter = &boxes;
    VoteRequest r = request;
    // Clears the two wishes ticked by the fixture, which would otherwise be added to each case's
    // count and turn "no wish" into a valid vote.
    r.ticked = {};
    for (int w : c.wishes) r.ticked[w - 1] = true;
    r.name = c.userName;
    // An accepted case leaves a marker behind, and removing it keeps the check for refused cases
    // independent of the table's order. Removing a file that does not exist is not an error here.
    fs::remove(Marker());
    // The last argument supplies the number for a made-up name, so the file name is predictable:
    // 4711 gives "AnonymUser4711.fed".
    const Status sent = SendVote(ctx, host, r, [] { return 4711; });
    EXPECT_EQ(sent.ok(), c.serverFile != nullptr);
    EXPECT_EQ(boxes.informs(), std::vector<std::string>{c.shown});
    if (c.serverFile) {
      EXPECT_TRUE(server.Exists(c.serverFile));
    } else {
      EXPECT_FALSE(fs::exists(Marker()));
    }
  }
  // The name line keeps the name as typed.
  EXPECT_NE(server.ReadFile("..abc.fed").find("USERNAME: ../a\\b:c\r\n"), std::string::npos);
  EXPECT_NE(server.ReadFile("AnonymUser4711.fed").find("USERNAME: AnonymUser4711\r\n"), std::string::npos);
}

}  // namespace
}  // namespace pallax::test
