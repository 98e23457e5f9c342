// What a pass moves out of the way is gone from its place at once, is
// deleted by the end, and never takes anything outside DataDir with it.
#include "catalogue/deferred_removal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "catalogue/archive_unpack.h"
#include "core/paths.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

using test::TempDir;
using test::Tree;
using test::WriteFileBytes;

TEST(DeferredRemoval, MovesAwayAtOnceAndDeletesByTheEnd) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  WriteFileBytes(data / "ZIP" / "7.zip", "archive");
  WriteFileBytes(data / "Files" / "7" / "res_mods" / "deep" / "a.txt", "a");
  WriteFileBytes(data / "Files" / "8" / "kept.txt", "other mod");
  WriteFileBytes(tmp / "outside" / "precious.txt", "outside");
  fs::create_directory_symlink(tmp / "outside", data / "Files" / "7" / "res_mods" / "link-out");
  fs::create_directory_symlink(tmp / "outside", data / "Files" / "9");  // a link in the place of a package

  DeferredRemoval later(data);
  for (const char* rel : {"ZIP/7.zip", "Files/7", "Files/9", "INF_INFO/7.inf" /* not there */}) {
    SCOPED_TRACE(rel);
    const Status s = later.MoveAway(data / rel);
    ASSERT_TRUE(s.ok()) << s.error().message;
    std::error_code ec;
    EXPECT_EQ(fs::symlink_status(data / rel, ec).type(), fs::file_type::not_found);
  }
  // Until the end the moved items wait in one folder that a start after a
  // crash removes, and that names no archive.
  int bins = 0;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kStagingPrefix)) {
      ++bins;
      EXPECT_TRUE(IsTemporaryFileName(name)) << name;
      EXPECT_FALSE(fs::exists(entry.path() / ".archive"));
    }
  }
  EXPECT_EQ(bins, 1);

  later.Finish();
  const std::map<std::string, std::string> expected = {
      {"Files/", ""}, {"Files/8/", ""}, {"Files/8/kept.txt", "other mod"}, {"ZIP/", ""}};
  EXPECT_EQ(Tree(data), expected);
  EXPECT_EQ(test::ReadFileBytes(tmp / "outside" / "precious.txt"), "outside");

  // The same object serves again after Finish.
  WriteFileBytes(data / "ZIP" / "8.zip", "next");
  ASSERT_TRUE(later.MoveAway(data / "ZIP" / "8.zip").ok());
  later.Finish();
  EXPECT_EQ(Tree(data), expected);
}

TEST(DeferredRemoval, WhatCannotBeMovedStaysAndIsAnError) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  WriteFileBytes(data / "ZIP" / "7.zip", "archive");
  DeferredRemoval later(data);
  ASSERT_TRUE(later.MoveAway(data / "ZIP" / "7.zip").ok());
  // DataDir cannot go into a folder of its own.
  const Status s = later.MoveAway(data);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message.find("Cannot move"), std::string::npos) << s.error().message;
  later.Finish();
  EXPECT_TRUE(fs::is_directory(data / "ZIP"));
  EXPECT_FALSE(fs::exists(data / "ZIP" / "7.zip"));
}

TEST(DeferredRemoval, TakesFoldersAlreadyAsideAndFinishesOnDestruction) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path aside = data / (std::string(kStagingPrefix) + "0123456789abcdef");
  WriteFileBytes(aside / "Files" / "7" / "a.txt", "a");
  WriteFileBytes(data / "ZIP" / "7.zip", "archive");
  {
    DeferredRemoval later(data);
    later.Take(aside);
    ASSERT_TRUE(later.MoveAway(data / "ZIP" / "7.zip").ok());
  }
  const std::map<std::string, std::string> expected = {{"ZIP/", ""}};
  EXPECT_EQ(Tree(data), expected);
}

}  // namespace
}  // namespace pallax
