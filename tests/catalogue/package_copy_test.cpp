// Copying a package into the game folder: whole or not at all. Each row makes
// the copy fail at a different point (a full disk, a folder or a file in the
// way) and the game folder must be byte for byte as before.
#include "catalogue/package_copy.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

using test::SmallDisk;
using test::TempDir;
using test::Tree;
using test::WriteFileBytes;

// Bytes that no file system compresses away.
std::string Noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// A package that replaces a file of the player, adds files in a folder of its
// own and ends (in the plan's order) with a large file.
void WritePackage(const fs::path& package) {
  WriteFileBytes(package / "res_mods" / "1.0.0" / "gui" / "a.txt", "the mod's a.txt");
  WriteFileBytes(package / "res_mods" / "1.0.0" / "gui" / "new" / "b.txt", "new b");
  WriteFileBytes(package / "res_mods" / "1.0.0" / "gui" / "new" / "deeper" / "c.txt", "new c");
  WriteFileBytes(package / "res_mods" / "1.0.0" / "gui" / "z_big.bin", Noise(1 << 20));
}

void WriteGame(const fs::path& game) {
  WriteFileBytes(game / "res_mods" / "1.0.0" / "gui" / "a.txt", "the player's own a.txt");
  WriteFileBytes(game / "mods" / "1.0.0" / "other.wotmod", "another mod");
  WriteFileBytes(game / "python.log", "log");
}

TEST(CopyPackage, AFailedCopyLeavesTheGameFolderAsItWas) {
  struct Case {
    const char* name;
    // Makes the game folder (mounting a small disk when the row needs one);
    // false when the row cannot run here.
    std::function<bool(const fs::path& game, std::unique_ptr<SmallDisk>& disk)> prepare;
    const char* reason;  // part of the error's text
  };
  const Case cases[] = {
      {"a folder has the name of the last file",
       [](const fs::path& game, std::unique_ptr<SmallDisk>&) {
         WriteGame(game);
         WriteFileBytes(game / "res_mods" / "1.0.0" / "gui" / "z_big.bin" / "inside.txt", "player's");
         return true;
       },
       "a folder has that name"},
      {"a file stands where a folder of the package goes",
       [](const fs::path& game, std::unique_ptr<SmallDisk>&) {
         WriteGame(game);
         WriteFileBytes(game / "res_mods" / "1.0.0" / "gui" / "new", "a file, not a folder");
         return true;
       },
       "Cannot create"},
      {"the disk fills up with the last file",
       [](const fs::path& game, std::unique_ptr<SmallDisk>& disk) {
         disk = SmallDisk::Mount(game, 256 * 1024);
         if (!disk) return false;
         WriteGame(game);
         return true;
       },
       "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path package = tmp / "Files" / "7";
    const fs::path game = tmp / "game";
    WritePackage(package);
    std::unique_ptr<SmallDisk> disk;
    // Only the last row needs a disk of its own.
    if (!c.prepare(game, disk)) GTEST_SKIP() << SmallDisk::WhyNot();
    const auto before = Tree(game);
    auto plan = PlanPackageCopy(package, game, {});
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    const Status copied = CopyPackage(plan.value(), {});
    ASSERT_FALSE(copied.ok());
    EXPECT_NE(copied.error().message.find(c.reason), std::string::npos) << copied.error().message;
    EXPECT_EQ(Tree(game), before);
  }
}

TEST(CopyPackage, AWholeCopyReplacesFilesAndLeavesNothingAside) {
  TempDir tmp;
  const fs::path package = tmp / "Files" / "7";
  const fs::path game = tmp / "game";
  WritePackage(package);
  WriteGame(game);
  auto expected = Tree(game);
  for (const auto& [rel, bytes] : Tree(package)) expected[rel] = bytes;

  auto plan = PlanPackageCopy(package, game, {});
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  std::vector<std::size_t> progress;
  ASSERT_TRUE(CopyPackage(plan.value(), [&](std::size_t done, std::size_t total) {
                progress.push_back(done);
                EXPECT_EQ(total, 4u);
              }).ok());
  EXPECT_EQ(Tree(game), expected);
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace pallax
