// A new server's first files, written into an empty server directory.
#include "admin/server_init.h"

#include "admin/server_settings_page.h"
#include "admin_test_env.h"
#include "remote/server_files.h"

namespace pallax::test {
namespace {

// Runs InitServer over a live connection and then looks at what the server directory holds. SetUp
// connects first because InitServer is handed ctx.mainConn, and Options() varies only the
// categories. Refusals are checked twice: by their error code, and by the directory tree, which
// must be the same as before the call.
class ServerInitTest : public AdminTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ctx.mainConn.Connect().ok()); }
  ServerInitOptions Options(std::vector<std::string> categories) {
    ServerInitOptions o;
    o.categories = std::move(categories);
    o.programTitle = "Pallax - 2.1.7 b";
    o.chatPage = "http://127.0.0.1:8642/Chat.htm";
    return o;
  }
};

TEST_F(ServerInitTest, WritesTheFilesAClientNeedsSettingsLast) {
  auto written = InitServer(ctx.mainConn, tmp / "work", Options({"Tools", "Hangars"}));
  ASSERT_TRUE(written.ok()) << written.error().message;
  // The comparison includes the order, so with the next check it shows the settings file reported
  // last.
  EXPECT_EQ(*written, ServerInitFiles());
  EXPECT_EQ(ServerInitFiles().back(), kServerSettingsFile);
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars"}));
  for (const char* empty : {kServerModListFile, kSingleCategoriesFile, kServerChangeLogFile}) {
    EXPECT_TRUE(server.Exists(empty)) << empty;
    EXPECT_EQ(server.ReadFile(empty), "") << empty;
  }
  LineList settings = LineList::FromBytes(server.ReadFile(kServerSettingsFile));
  // The 2 is the number of categories passed above; it becomes the column count in the settings.
  EXPECT_EQ(settings, NewServerSettings("Pallax - 2.1.7 b", "http://127.0.0.1:8642/Chat.htm", 2));
  // Nothing else is in the directory.
  EXPECT_EQ(Tree(server.dir()).size(), 5u);
}

TEST_F(ServerInitTest, RefusesWhenAnyFileExistsAndWritesNothing) {
  for (const std::string& existing : ServerInitFiles()) {
    SCOPED_TRACE(existing);
    TempDir fresh;
    // Clears what the round before left behind, so that only the file under test can cause the
    // refusal.
    for (const std::string& name : ServerInitFiles()) {
      if (server.Exists(name)) {
        ASSERT_TRUE(fs::remove(server.path(name)));
      }
    }
    server.WriteFile(existing, "");  // an empty file exists too
    const auto before = Tree(server.dir());
    auto written = InitServer(ctx.mainConn, fresh.path(), Options({"Tools"}));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, kServerInitExists);
    EXPECT_NE(written.error().message.find(existing), std::string::npos) << written.error().message;
    EXPECT_EQ(Tree(server.dir()), before);
  }
}

TEST_F(ServerInitTest, RefusedCategoryNamesWriteNothing) {
  // The two names differ only in case, which counts as a duplicate.
  auto written = InitServer(ctx.mainConn, tmp / "work", Options({"Tools", "tools"}));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, kServerInitRefused);
  EXPECT_TRUE(Tree(server.dir()).empty());
}

}  // namespace
}  // namespace pallax::test
