// The server's smaller files on the loopback server: the picture archive is
// checked as the users' programs check it before it is uploaded, and a whole
// text file is saved only over the copy that was loaded.
#include "admin/server_messages.h"

#include "admin/admin_test_env.h"
#include "platform/archive.h"

namespace pallax::test {
namespace {

// Checks three things: which picture archives are accepted for upload, how a whole text file is
// saved over a loaded copy, and how the start message is laid out. The first two run against the
// fixture's server and compare its files after each call. The save tests pass on the ServerText
// that the load or the last save returned, since a change on the server is judged against it. The
// start message tests need no server.
class ServerMessages : public AdminTest {};

TEST_F(ServerMessages, APictureArchiveIsUploadedOnlyWhenEveryEntryIsAPictureBelowImg) {
  // Every entry except the .inf ones gets these JPEG bytes, even the .png, .pyc and .txt ones, so
  // in those cases the entry names decide the outcome.
  WriteFileBytes(tmp / "pic.jpg", "\xFF\xD8\xFF picture");
  WriteFileBytes(tmp / "record.inf", "a record");
  struct Case {
    const char* what;
    std::vector<std::string> names;  // entries, each holding a small file
    bool accepted;
  };
  const Case cases[] = {
      {"pictures and an XVM picture", {"IMG\\Pictures.jpg", "IMG\\XVM\\Picture222.png"}, true},
      {"forward slashes", {"IMG/a.jpg"}, true},
      {"a description record", {"IMG\\a.jpg", "INF_INFO\\1.inf"}, false},
      {"a script", {"IMG\\a.jpg", "IMG\\run.pyc"}, false},
      {"outside IMG", {"res_mods\\a.jpg"}, false},
      {"a path up", {"IMG\\..\\..\\a.jpg"}, false},
      {"no picture", {"IMG\\readme.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, fs::path>> entries;
    for (const auto& n : c.names) entries.emplace_back(n, n.ends_with(".inf") ? tmp / "record.inf" : tmp / "pic.jpg");
    const fs::path zip = tmp / "MAP-test.zip";
    fs::remove(zip);
    ASSERT_TRUE(platform::CreateArchive(zip, entries).ok());
    // An archive accepted in an earlier round would otherwise still be there and make a refused
    // one look uploaded.
    fs::remove(server.path(kPictureArchiveFile));
    const Status uploaded = UploadPictureArchive(ctx, zip);
    EXPECT_EQ(uploaded.ok(), c.accepted) << (uploaded.ok() ? "" : uploaded.error().message);
    EXPECT_EQ(server.Exists(kPictureArchiveFile), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(server.ReadFile(kPictureArchiveFile), ReadFileBytes(zip));
    }
  }
}

TEST_F(ServerMessages, ATextIsSavedOnlyOverTheLoadedCopyAndAChangeSinceIsAsked) {
  server.WriteFile(kDonationFile, Lines({"Anna", "Ben"}));
  const fs::path local = ctx.state.DataDir / kDonationFile;
  // Never loaded: refused, the server keeps its file.
  ServerText never;
  // Only the file name is set, so there is no loaded copy to compare with the server's.
  never.file = kDonationFile;
  auto refused = SaveServerText(ctx, never, LineList{}, local, nullptr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kServerTextNotLoaded);
  EXPECT_EQ(server.ReadFile(kDonationFile), Lines({"Anna", "Ben"}));

  auto loaded = LoadServerText(ctx, kDonationFile, local);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  // No callback is needed: the server still holds the two loaded names, so there is nothing to
  // ask.
  auto saved = SaveServerText(ctx, *loaded, LineList{"Anna", "Ben", "Cleo"}, local, nullptr);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(server.ReadFile(kDonationFile), Lines({"Anna", "Ben", "Cleo"}));

  // Another admin adds a line: No keeps it, Yes replaces it.
  server.WriteFile(kDonationFile, Lines({"Anna", "Ben", "Cleo", "Dora"}));
  std::vector<std::string> asked;
  // *saved stands for the three names of the last save. The server now has four, so the callback
  // must be asked before anything is overwritten.
  auto no = SaveServerText(ctx, *saved, LineList{"Anna"}, local, [&](const std::string& q) {
    asked.push_back(q);
    return false;
  });
  ASSERT_FALSE(no.ok());
  EXPECT_EQ(no.error().code, kServerTextChanged);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(server.ReadFile(kDonationFile), Lines({"Anna", "Ben", "Cleo", "Dora"}));
  // Passes the same *saved again, because the refused save gave back no newer copy. The difference
  // is still there, and this time the answer lets "Anna" replace all four names.
  auto yes = SaveServerText(ctx, *saved, LineList{"Anna"}, local, [](const std::string&) { return true; });
  ASSERT_TRUE(yes.ok()) << yes.error().message;
  EXPECT_EQ(server.ReadFile(kDonationFile), Lines({"Anna"}));
}

TEST(StartMessage, LinesAreComposedAndReadFromTheEnd) {
  auto block = ComposeStartMessage({"a", "b", "c"}, true, "https://x.example/chat");
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(block->lines(), (std::vector<std::string>{"a", "b", "c", "BLOCK", "https://x.example/chat"}));
  // Read from the end: the page comes last, BLOCK stands before it, and the rest is the message.
  // statusLines keeps the BLOCK word but drops the page.
  const StartMessage m = ParseStartMessage(*block);
  EXPECT_TRUE(m.blocked);
  EXPECT_EQ(m.page, "https://x.example/chat");
  EXPECT_EQ(m.message, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.statusLines, (std::vector<std::string>{"a", "b", "c", "BLOCK"}));
  // A page text that is not an address is left out without an error when nothing is blocked, so
  // ALLOW is the last line.
  auto allow = ComposeStartMessage({"a"}, false, "not a page");
  ASSERT_TRUE(allow.ok());
  EXPECT_EQ(allow->lines(), (std::vector<std::string>{"a", "ALLOW"}));
  EXPECT_FALSE(ParseStartMessage(*allow).blocked);
  // The escape character makes the message refused; the empty page is not the cause, as ALLOW
  // needs none.
  EXPECT_FALSE(ComposeStartMessage({"a\x1b[2J"}, false, "").ok());
  // Blocking without a page to send users to is refused.
  EXPECT_FALSE(ComposeStartMessage({"a"}, true, "").ok());
}

}  // namespace
}  // namespace pallax::test
