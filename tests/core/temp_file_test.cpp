// The temporary file beside a target: where it is made, what it is called,
// that it is new, and what a failure leaves.
#include "core/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(CreateTempBeside, MakesANewHiddenFileNamedAfterTheTarget) {
  TempDir tmp;
  const fs::path target = tmp / "Settings.txt";
  test::WriteFileBytes(target, "old");

  Result<TempFile> first = CreateTempBeside(target);
  // The second call comes while the first file still exists, so it has to find another name for
  // the same target.
  Result<TempFile> second = CreateTempBeside(target);
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_TRUE(second.ok()) << second.error().message;
  for (const TempFile* temp : {&*first, &*second}) {
    EXPECT_EQ(temp->path.parent_path(), tmp.path());
    const std::string name = temp->path.filename().string();
    // rfind with position 0 looks only at the start of the name, so this asks for a prefix. The
    // leading dot hides the file.
    EXPECT_EQ(name.rfind(".Settings.txt.part-", 0), 0u) << name;
    EXPECT_EQ(fs::file_size(temp->path), 0u);
    // Writing through the descriptor shows that it is open and belongs to this path. Closing it is
    // left to the caller, as here.
    ASSERT_EQ(::write(temp->fd, "new", 3), 3);
    EXPECT_EQ(::close(temp->fd), 0);
  }
  EXPECT_NE(first->path, second->path);
  EXPECT_EQ(test::ReadFileBytes(first->path), "new");
  EXPECT_EQ(test::ReadFileBytes(target), "old");  // the target is left to the caller
}

TEST(CreateTempBeside, KeepsLongNamesWithinTheFileNameLimit) {
  TempDir tmp;
  // The dot, 250 letters and ".part-" already make 257 bytes, above the limit of 255, so the
  // target's name has to be shortened.
  const fs::path target = tmp / std::string(250, 'n');
  Result<TempFile> temp = CreateTempBeside(target);
  ASSERT_TRUE(temp.ok()) << temp.error().message;
  EXPECT_LE(temp->path.filename().string().size(), 255u);
  ::close(temp->fd);
}

TEST(CreateTempBeside, FailsWithTheSystemsReasonAndCreatesNothing) {
  TempDir tmp;
  const struct {
    const char* what;
    fs::path target;
    int code;
  } cases[] = {
      {"missing folder", tmp / "missing" / "file.txt", ENOENT},
      {"a file where the folder should be", tmp / "plain" / "file.txt", ENOTDIR},
  };
  // Must exist before the loop: without this file the second case would fail with ENOENT instead
  // of ENOTDIR.
  test::WriteFileBytes(tmp / "plain", "p");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result<TempFile> temp = CreateTempBeside(c.target);
    ASSERT_FALSE(temp.ok());
    EXPECT_EQ(temp.error().code, c.code);
    EXPECT_FALSE(temp.error().message.empty());
  }
  // A temporary file left behind would raise the count to 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);  // only "plain"
}

}  // namespace
}  // namespace pallax
