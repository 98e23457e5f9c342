// Folder reads by name and type, and the removal of whole trees built on them.
#include "core/folder_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;

TEST(ForEachFolderName, GivesEveryEntryWithItsKindWithoutFollowingLinks) {
  test::TempDir tmp;
  const fs::path folder = tmp / "folder";
  fs::create_directories(folder / "sub");
  test::WriteFileBytes(folder / "file.txt", "f");
  fs::create_symlink(tmp / "elsewhere", folder / "dangling");
  fs::create_directory_symlink(folder / "sub", folder / "sub_link");
  std::map<std::string, fs::file_type> seen;
  ASSERT_TRUE(ForEachFolderName(folder, [&](std::string_view name, fs::file_type type) {
    seen.emplace(std::string(name), type);
  }));
  // A file system that does not tell a type gives none; the ones the tests
  // run on tell every kind.
  const std::map<std::string, fs::file_type> expected = {{"dangling", fs::file_type::symlink},
                                                         {"file.txt", fs::file_type::regular},
                                                         {"sub", fs::file_type::directory},
                                                         {"sub_link", fs::file_type::symlink}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(ForEachFolderName(tmp / "missing", [](std::string_view, fs::file_type) {}));
}

// Links below the tree are removed, their targets stay; a link given as the
// tree itself is removed as a link.
TEST(RemoveTree, RemovesEverythingBelowAndNothingALinkLeadsTo) {
  test::TempDir tmp;
  const fs::path outside = tmp / "outside";
  fs::create_directories(outside / "keep");
  test::WriteFileBytes(outside / "keep" / "precious.txt", "p");
  const fs::path tree = tmp / "tree";
  fs::create_directories(tree / "a" / "b" / "c");
  fs::create_directories(tree / "empty");
  test::WriteFileBytes(tree / "top.txt", "t");
  test::WriteFileBytes(tree / "a" / "b" / "c" / "deep.bin", std::string(70000, 'x'));
  fs::create_directory_symlink(outside / "keep", tree / "a" / "link_to_outside");
  fs::create_symlink(outside / "keep" / "precious.txt", tree / "a" / "b" / "file_link");
  fs::create_symlink(tmp / "nowhere", tree / "dangling");

  std::error_code ec;
  RemoveTree(tree, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(test::ReadFileBytes(outside / "keep" / "precious.txt"), "p");

  fs::create_directory_symlink(outside, tmp / "tree_link");
  RemoveTree(tmp / "tree_link", ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree_link")));
  EXPECT_TRUE(fs::is_regular_file(outside / "keep" / "precious.txt"));

  RemoveTree(tmp / "never_there", ec);
  EXPECT_FALSE(ec);
  test::WriteFileBytes(tmp / "plain.txt", "x");
  RemoveTree(tmp / "plain.txt", ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(tmp / "plain.txt"));
}

}  // namespace
}  // namespace pallax
