// The work tree and the archive check: what the checked unpack gives back
// must be the work tree, byte for byte.
#include <gtest/gtest.h>

#include "admin/publish_build.h"
#include "platform/archive.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

// Packs a small mod of two files in a temporary directory and checks the finished zip against the
// work tree it came from. Build() scans the source folder, prepares the work tree and only then
// builds, so each test starts from a packed BuiltMod. One test leaves both sides alone and expects
// the check to pass. The other alters the tree or the zip after packing and expects an error.
class PublishBuild : public ::testing::Test {
 protected:
  Result<BuiltMod> Build() {
    WriteFileBytes(tmp / "src" / "res_mods" / "a.txt", "a");
    WriteFileBytes(tmp / "src" / "res_mods" / "sub" / "b.txt", "b");
    auto scan = ScanPackageFolders(tmp / "src" / "res_mods", {}, UploadWorkTree(data));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a Result cannot do.
    EXPECT_TRUE(scan.ok());
    EXPECT_TRUE(PrepareWorkTree(data).ok());
    BuildInput in;
    in.dataDir = data;
    in.id = "4";
    in.package = *scan;
    in.description = LineList({"me", "unknow", "", "", "01.01.2026 10:00:00"});
    in.multiUse = {"b.txt"};
    return BuildModInWorkTree(in);
  }
  TempDir tmp{"pallax-publish-build"};
  // Built from tmp, so it must stay declared after it.
  fs::path data = tmp / "data";
};

TEST_F(PublishBuild, TheArchiveHoldsTheEntryTableAndIsCheckedAgainstTheWorkTree) {
  auto built = Build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  EXPECT_EQ(built->archiveEntries,
            (std::vector<std::string>{"Files\\4\\res_mods\\a.txt", "Files\\4\\res_mods\\sub\\b.txt", "INF_INFO\\4.inf",
                                      "INF_FILES\\4.inf"}));
  // The multi-use file stays in the package but not in the file list record.
  EXPECT_EQ(ReadFileBytes(built->workTree / "INF_FILES" / "4.inf"), Lines({"res_mods\\a.txt"}));
  ASSERT_TRUE(VerifyBuiltArchive(*built, "4").ok());
  EXPECT_TRUE(fs::exists(built->zip));
}

TEST_F(PublishBuild, AnArchiveThatDiffersFromTheWorkTreeIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const BuiltMod&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a file changed after packing",
       [](const BuiltMod& b) { WriteFileBytes(b.workTree / "Files" / "4" / "res_mods" / "a.txt", "changed"); },
       "changed"},
      {"a file added after packing",
       [](const BuiltMod& b) { WriteFileBytes(b.workTree / "Files" / "4" / "res_mods" / "new.txt", "x"); },
       "does not give back"},
      {"an entry another mod's layout",
       [](const BuiltMod& b) {
         // The new zip holds a single entry under id 5, while the check below is asked for id 4.
         ASSERT_TRUE(platform::CreateArchive(b.zip, {{"Files\\5\\res_mods\\a.txt", b.description}}).ok());
       },
       "refuse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds again in the same data directory, because the case before it left the tree
    // or the zip altered.
    auto built = Build();
    ASSERT_TRUE(built.ok());
    c.change(*built);
    const Status s = VerifyBuiltArchive(*built, "4");
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().message.find(c.message), std::string::npos) << s.error().message;
  }
}

}  // namespace
}  // namespace pallax::test
