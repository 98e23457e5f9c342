// The lock file that keeps two runs off one data folder: refused while held,
// free again when the holder goes away, however its process ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "support/temp_dir.h"

namespace pallax::platform {
namespace {

TEST(FileLock, ASecondLockIsRefusedUntilTheFirstGoesAway) {
  test::TempDir tmp("pallax-lock");
  const auto path = tmp / "Pallax.lock";
  {
    Result<FileLock> first = LockFile(path);
    ASSERT_TRUE(first.ok()) << first.error().message;
    Result<FileLock> second = LockFile(path);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, kLockHeld);
    // Moving the lock keeps it held.
    FileLock moved = std::move(first).value();
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(LockFile(path).ok());
  }
  EXPECT_TRUE(LockFile(path).ok());
}

TEST(FileLock, TheSystemReleasesTheLockOfAProcessThatDies) {
  test::TempDir tmp("pallax-lock");
  const auto path = tmp / "Pallax.lock";
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Result<FileLock> lock = LockFile(path);
    const char c = lock.ok() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    char wait = 0;
    (void)!read(finish[0], &wait, 1);
    _exit(0);  // no destructor runs: only the system can release the lock
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Result<FileLock> whileAlive = LockFile(path);
  ASSERT_FALSE(whileAlive.ok());
  EXPECT_EQ(whileAlive.error().code, kLockHeld);
  (void)!write(finish[1], "x", 1);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(LockFile(path).ok());
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
}

TEST(FileLock, AFolderThatCannotHoldTheFileIsAnError) {
  test::TempDir tmp("pallax-lock");
  Result<FileLock> lock = LockFile(tmp / "missing-folder" / "Pallax.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().code, kLockFileError);
}

}  // namespace
}  // namespace pallax::platform
