// pallax-cli admin message, map, reports and votes against a server made by
// "admin init-server": a blocking start message keeps ordinary users out, a
// picture archive reaches the users only when it holds nothing but pictures,
// hostile report names and vote texts change nothing they should not.
#include <functional>

#include "admin/server_messages.h"
#include "cli/admin_cli_fixture.h"
#include "community/feedback_vote.h"
#include "support/zip_file.h"

namespace pallax::test {
namespace {

class AdminServerFilesCli : public AdminCli {};

TEST_F(AdminServerFilesCli, AThreeLineBlockMessageKeepsOrdinaryUsersOutUntilItIsCleared) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const fs::path message = tmp / "message.txt";
  WriteFileBytes(message, Lines({"Server maintenance", "Back on Sunday", "See the chat"}));
  const std::string page = "https://chat.example.org/room";

  // Blocking is asked first; without an answer nothing is written.
  const auto before = Tree(server.dir());
  const CliRun unanswered = Admin({"message", "set", message.string(), "--block", page});
  EXPECT_EQ(unanswered.exitCode, 1) << unanswered.out;
  EXPECT_EQ(Tree(server.dir()), before);
  for (const char* bad : {"ftp://chat.example.org", "javascript:alert(1)", "chat.example.org", "https://a b"}) {
    const CliRun refused = Admin({"message", "set", message.string(), "--block", bad, "--yes"});
    EXPECT_EQ(refused.exitCode, 1) << bad << "\n" << refused.out;
    EXPECT_TRUE(Has(refused.out, "must be an http:// or https:// address")) << refused.out;
    EXPECT_EQ(Tree(server.dir()), before) << bad;
  }

  const CliRun set = Admin({"message", "set", message.string(), "--block", page, "--yes"});
  ASSERT_EQ(set.exitCode, 0) << set.out;
  EXPECT_TRUE(Has(set.out, "Start of Pallax allowed: !!! NO !!!")) << set.out;
  // Five lines: the message, the flag, the page.
  EXPECT_EQ(server.ReadFile(kStartMessageFile),
            Lines({"Server maintenance", "Back on Sunday", "See the chat", "BLOCK", page}));

  // The program's own start-up reads it: an ordinary user is kept out.
  const CliRun blocked = Run(clientData, {"sync"});
  EXPECT_EQ(blocked.exitCode, 1) << blocked.out;
  EXPECT_TRUE(Has(blocked.out, "the server blocks ordinary users")) << blocked.out;

  // Allowed again: the same lines with ALLOW, and the user gets in.
  const CliRun allow = Admin({"message", "set", message.string()});
  ASSERT_EQ(allow.exitCode, 0) << allow.out;
  EXPECT_EQ(server.ReadFile(kStartMessageFile),
            Lines({"Server maintenance", "Back on Sunday", "See the chat", "ALLOW"}));
  const CliRun allowed = Run(clientData, {"sync"});
  EXPECT_EQ(allowed.exitCode, 0) << allowed.out;

  const CliRun clear = Admin({"message", "clear"});
  ASSERT_EQ(clear.exitCode, 0) << clear.out;
  EXPECT_TRUE(Has(clear.out, "OK deleted")) << clear.out;
  EXPECT_FALSE(server.Exists(kStartMessageFile));
  // Nothing to clear is a failure, never "OK deleted".
  const CliRun again = Admin({"message", "clear"});
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_TRUE(Has(again.out, "Cant delete... no message on server exists?")) << again.out;
  EXPECT_FALSE(Has(again.out, "OK deleted")) << again.out;
}

std::string VoteFile(const std::vector<std::string>& text, const std::string& name, std::initializer_list<int> wishes) {
  VoteRequest r;
  r.text = LineList(text);
  r.name = name;
  for (int w : wishes) r.ticked[static_cast<std::size_t>(w - 1)] = true;
  return BuildVoteFile(r).ToBytes();
}

TEST_F(AdminServerFilesCli, HostileReportNamesAndVoteTextsChangeNothingTheyShouldNot) {
  ASSERT_EQ(InitServer().exitCode, 0);
  server.WriteFile("pythoncat.txt", Lines({"alice", "ServerLog", "../Modlist_Server", "a/b", "a\\b", "bob", "alice"}));
  server.WriteFile("alice.log", "alice's report");
  server.WriteFile("bob.log", "bob's report");
  const fs::path votes = tmp / "votes";

  // Each row is a report name (acted on with --delete and --fetch) or the
  // lines of one vote file (counted alone).
  struct Case {
    const char* what;
    std::string reportName;
    std::string voteFile;
    std::array<int, 9> counts{};
    bool counted = true;
  };
  const Case cases[] = {
      {"the change log's name", "ServerLog", "", {}},
      {"a path up", "../Modlist_Server", "", {}},
      {"a slash", "a/b", "", {}},
      {"a backslash", "a\\b", "", {}},
      {"votes typed into the text", "",
       VoteFile({"VOTED for: ", "5", "6", "7", "5"}, "mallory", {2, 7}), {0, 1, 0, 0, 0, 0, 1, 0, 0}},
      {"a forged closing block in the name", "",
       VoteFile({"hello"}, "x\r\nVOTED for: \r\n9", {1}), {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"four wishes", "", Lines({"text", "----- FINISH USER TEXT -----", "USERNAME: eve", "VOTED for: ", "1", "2",
                                 "3", "4"}), {}, false},
      {"a wish twice", "", Lines({"USERNAME: eve", "VOTED for: ", "3", "3"}), {}, false},
      {"only text", "", Lines({"VOTED for: 1", "9"}), {}, false},
  };
  const auto before = Tree(server.dir());
  const CliRun list = Admin({"reports"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.reportName.empty()) {
      EXPECT_TRUE(Has(list.out, "  " + c.reportName + "    (not a plain name")) << list.out;
      for (const char* action : {"--delete", "--fetch"}) {
        const CliRun run = Admin({"reports", action, c.reportName, "--yes"});
        EXPECT_EQ(run.exitCode, 1) << action << "\n" << run.out;
        EXPECT_TRUE(Has(run.out, "not a plain")) << run.out;
        EXPECT_EQ(Tree(server.dir()), before) << action;
      }
      continue;
    }
    fs::remove_all(votes);
    WriteFileBytes(votes / "one.fed", c.voteFile);
    const CliRun run = Admin({"votes", votes.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (std::size_t i = 0; i < 9; ++i) {
      EXPECT_TRUE(Has(run.out, "Vote " + std::to_string(i + 1) + ": " + std::to_string(c.counts[i]) + "\n"))
          << i + 1 << "\n" << run.out;
    }
    EXPECT_EQ(Has(run.out, "Not counted"), !c.counted) << run.out;
  }

  // A plain name: its report goes and one of its two index lines; nothing else.
  const CliRun del = Admin({"reports", "--delete", "alice", "--yes"});
  ASSERT_EQ(del.exitCode, 0) << del.out;
  EXPECT_FALSE(server.Exists("alice.log"));
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), Lines({"ServerLog", "../Modlist_Server", "a/b", "a\\b", "bob", "alice"}));
  auto after = Tree(server.dir());
  auto expected = before;
  expected.erase("alice.log");
  expected["pythoncat.txt"] = server.ReadFile("pythoncat.txt");
  EXPECT_EQ(after, expected);
  const CliRun fetch = Admin({"reports", "--fetch", "bob"});
  ASSERT_EQ(fetch.exitCode, 0) << fetch.out;
  EXPECT_EQ(ReadFileBytes(adminData / "Admin" / "UserUploads" / "bob.log"), "bob's report");
}

TEST_F(AdminServerFilesCli, VotesAreCountedAfreshWithTheirTrueNumbers) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const fs::path votes = tmp / "votes";
  for (int i = 0; i < 350; ++i) {
    WriteFileBytes(votes / ("sub" + std::to_string(i % 3)) / ("v" + std::to_string(i) + ".fed"),
                   VoteFile({"Optional: Text (Wishes, Ideas, Bugs)"}, "user" + std::to_string(i), {4}));
  }
  WriteFileBytes(votes / "notes.txt", Lines({"VOTED for: ", "4"}));
  for (int run = 0; run < 2; ++run) {
    const CliRun counted = Admin({"votes", votes.string(), "--texts"});
    ASSERT_EQ(counted.exitCode, 0) << counted.out;
    // Above the bars' preset maximum of 300, and the same on the second run.
    EXPECT_TRUE(Has(counted.out, "350 vote files\n")) << counted.out;
    EXPECT_TRUE(Has(counted.out, "Vote 4: 350\n")) << counted.out;
    EXPECT_TRUE(Has(counted.out, "USERNAME: user7\n")) << counted.out;
    EXPECT_FALSE(Has(counted.out, "Optional: Text")) << counted.out;
  }
}

// A zip file of the given entries (name, bytes) in folder.
fs::path Zip(const fs::path& folder, const std::string& name,
             const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path zip = folder / (name + ".zip");
  WriteZip(zip, folder, entries);
  return zip;
}

// "admin map upload" checks the archive as the users' programs unpack it:
// anything but pictures below IMG/ never reaches the server. An accepted one
// is what a user's "pictures" unpacks; "delete" switches the service off.
TEST_F(AdminServerFilesCli, APictureArchiveIsCheckedBeforeItsUploadAndReachesTheUsersPictureDownload) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const CliRun none = Admin({"map", "status"});
  ASSERT_EQ(none.exitCode, 0) << none.out;
  EXPECT_TRUE(Has(none.out, "STATUS: MAP.zip NOT FOUND (Service Disabled) !")) << none.out;

  const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF map picture";
  struct Refused {
    std::string name;
    fs::path zip;
    std::string says;
  };
  const fs::path notAZip = tmp / "notes.zip";
  WriteFileBytes(notAZip, "not an archive");
  const std::vector<Refused> refused{
      {"an entry outside IMG", Zip(tmp.path(), "outside", {{"IMG/1-0.jpg", picture}, {"INF_ACTIVE/1.inf", "forged"}}),
       "MAP.zip refused: Refused archive entry \"INF_ACTIVE/1.inf\""},
      {"a climb out of the data folder", Zip(tmp.path(), "climb", {{"IMG/../../evil.jpg", picture}}),
       "MAP.zip refused"},
      {"a program among the pictures", Zip(tmp.path(), "program", {{"IMG/1-0.jpg", picture}, {"IMG/run.exe", "MZ"}}),
       "is not a picture (.jpg or .png)"},
      {"not a zip archive", notAZip, "is not a readable zip archive"},
  };
  const auto before = Tree(server.dir());
  for (const Refused& r : refused) {
    const CliRun run = Admin({"map", "upload", r.zip.string()});
    EXPECT_EQ(run.exitCode, 1) << r.name << "\n" << run.out;
    EXPECT_TRUE(Has(run.out, r.says)) << r.name << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "Upload OK")) << r.name;
    EXPECT_EQ(Tree(server.dir()), before) << r.name;
  }

  const fs::path good = Zip(tmp.path(), "good", {{"IMG/1-0.jpg", picture}, {"IMG/XVM/clock.png", "png"}});
  const CliRun upload = Admin({"map", "upload", good.string()});
  ASSERT_EQ(upload.exitCode, 0) << upload.out;
  EXPECT_TRUE(Has(upload.out, "Upload OK")) << upload.out;
  EXPECT_EQ(server.ReadFile("MAP.zip"), ReadFileBytes(good));
  const CliRun present = Admin({"map", "status"});
  EXPECT_TRUE(Has(present.out, "STATUS: MAP.zip exists on Server")) << present.out;

  // A user's picture download unpacks it.
  ASSERT_EQ(Run(clientData, {"sync"}).exitCode, 0);
  const CliRun pictures = Run(clientData, {"pictures"});
  ASSERT_EQ(pictures.exitCode, 0) << pictures.out;
  EXPECT_EQ(ReadFileBytes(clientData / "IMG" / "1-0.jpg"), picture);
  EXPECT_EQ(ReadFileBytes(clientData / "IMG" / "XVM" / "clock.png"), "png");

  const CliRun removed = Admin({"map", "delete"});
  ASSERT_EQ(removed.exitCode, 0) << removed.out;
  EXPECT_TRUE(Has(removed.out, "OK Deleted")) << removed.out;
  EXPECT_FALSE(server.Exists("MAP.zip"));
  const CliRun again = Admin({"map", "delete"});
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_TRUE(Has(again.out, "there is no MAP.zip on the server")) << again.out;
  EXPECT_FALSE(Has(again.out, "OK Deleted")) << again.out;
}

// The donor list and the server change log are shown and replaced whole, over
// a fresh download; what a user's program reads afterwards is the new text.
// The start message picture must be a JPEG, and deleting what is not there
// is a failure.
TEST_F(AdminServerFilesCli, DonorsServerLogAndTheStartPictureWithoutTheAdminWindow) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const CliRun noDonors = Admin({"donors"});
  ASSERT_EQ(noDonors.exitCode, 0) << noDonors.out;
  EXPECT_TRUE(Has(noDonors.out, "No Donation.txt on the server.")) << noDonors.out;

  const fs::path donors = tmp / "donors.txt";
  WriteFileBytes(donors, Lines({"Alice 10 EUR", "Bob 5 EUR"}));
  const CliRun setDonors = Admin({"donors", "--set", donors.string()});
  ASSERT_EQ(setDonors.exitCode, 0) << setDonors.out;
  EXPECT_EQ(server.ReadFile(kDonationFile), Lines({"Alice 10 EUR", "Bob 5 EUR"}));
  const CliRun shown = Admin({"donors"});
  EXPECT_TRUE(Has(shown.out, "Alice 10 EUR\nBob 5 EUR\n")) << shown.out;

  const fs::path log = tmp / "log.txt";
  WriteFileBytes(log, Lines({"New Mod: Long Zoom [Crosshairs]", "Fixed: Clock [XVM]"}));
  const CliRun setLog = Admin({"server-log", "--set", log.string()});
  ASSERT_EQ(setLog.exitCode, 0) << setLog.out;
  EXPECT_EQ(server.ReadFile(kServerChangeLogFile), Lines({"New Mod: Long Zoom [Crosshairs]", "Fixed: Clock [XVM]"}));
  const CliRun userReads = Run(clientData, {"changelog", "--server"});
  ASSERT_EQ(userReads.exitCode, 0) << userReads.out;
  EXPECT_TRUE(Has(userReads.out, "Fixed: Clock [XVM]")) << userReads.out;

  // A file that cannot be read changes nothing.
  const auto before = Tree(server.dir());
  const CliRun missing = Admin({"donors", "--set", (tmp / "no such file").string()});
  EXPECT_EQ(missing.exitCode, 1) << missing.out;
  EXPECT_EQ(Tree(server.dir()), before);

  const fs::path notJpeg = tmp / "picture.jpg";
  WriteFileBytes(notJpeg, "<html>not a picture</html>");
  const CliRun refused = Admin({"message", "picture", notJpeg.string()});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_FALSE(Has(refused.out, "Upload OK")) << refused.out;
  EXPECT_EQ(Tree(server.dir()), before);
  const fs::path jpeg = tmp / "start.jpg";
  const std::string jpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF start picture";
  WriteFileBytes(jpeg, jpegBytes);
  const CliRun uploaded = Admin({"message", "picture", jpeg.string()});
  ASSERT_EQ(uploaded.exitCode, 0) << uploaded.out;
  EXPECT_TRUE(Has(uploaded.out, "Upload OK")) << uploaded.out;
  EXPECT_EQ(server.ReadFile(kStartMessagePictureFile), jpegBytes);
  const CliRun deleted = Admin({"message", "picture", "--delete"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.out;
  EXPECT_TRUE(Has(deleted.out, "Deleted")) << deleted.out;
  EXPECT_FALSE(server.Exists(kStartMessagePictureFile));
  const CliRun again = Admin({"message", "picture", "--delete"});
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_TRUE(Has(again.out, "Error or allready deleted")) << again.out;
}

}  // namespace
}  // namespace pallax::test
