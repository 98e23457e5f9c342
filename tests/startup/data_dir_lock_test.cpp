// The data folder's lock, and when the run that takes it looks for what a
// killed run left there.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "core/temp_file.h"
#include "platform/file_lock.h"
#include "session/app_context.h"
#include "startup/startup_sequence.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;

// What a run that was killed midway leaves: a staging folder naming the
// archive it unpacked, and a temporary file of a download.
void PlantLeftovers(const fs::path& data) {
  WriteFileBytes(data / "ZIP" / "7.zip", "an archive");
  WriteFileBytes(data / ".pallax-unpack-0123456789abcdef" / ".archive", "ZIP/7.zip");
  WriteFileBytes(data / "INF_INFO" / ".7.inf.part-0123456789abcdef", "half a record");
}

std::vector<std::string> LeftoversThere(const fs::path& data) {
  std::vector<std::string> there;
  for (const char* rel : {"ZIP/7.zip", ".pallax-unpack-0123456789abcdef", "INF_INFO/.7.inf.part-0123456789abcdef"}) {
    if (fs::exists(data / rel)) there.push_back(rel);
  }
  return there;
}

// A run of this program on the data folder that ends as runs end.
void CleanRun(const fs::path& data) {
  AppContext run;
  run.state.DataDir = data;
  ASSERT_TRUE(LockDataDir(run).ok());
}

enum class Before { kNoRun, kEndedClean, kSharedAfterEndingClean, kKilled, kEndedWithItsOwnTemporaryFile };

TEST(DataDirLock, LooksForWhatAKilledRunLeftUnlessTheRunBeforeEndedCleanAndAlone) {
  struct Case {
    const char* name;
    Before before;
    bool looked;
  };
  const std::vector<Case> cases{
      {"first run on the folder", Before::kNoRun, true},
      {"the run before ended clean", Before::kEndedClean, false},
      {"a command worked beside a run that then ended clean", Before::kSharedAfterEndingClean, true},
      {"the run before was killed", Before::kKilled, true},
      {"the run before left a temporary file of its own", Before::kEndedWithItsOwnTemporaryFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp("pallax-data-dir-lock");
    const fs::path data = tmp / "data";
    {
      AppContext setUp;
      setUp.state.DataDir = data;
      ASSERT_TRUE(PrepareDataDir(setUp).ok());
    }
    switch (c.before) {
      case Before::kNoRun:
        break;
      case Before::kEndedClean:
        CleanRun(data);
        break;
      case Before::kSharedAfterEndingClean: {
        AppContext holder;
        holder.state.DataDir = data;
        ASSERT_TRUE(LockDataDir(holder).ok());
        AppContext beside;
        beside.state.DataDir = data;
        const Status locked = LockDataDir(beside);
        ASSERT_FALSE(locked.ok());
        ASSERT_EQ(locked.error().code, kDataDirInUse);
        MarkDataDirShared(beside);
        break;  // the holder ends clean; the command beside it may not have
      }
      case Before::kKilled: {
        const pid_t pid = fork();
        if (pid == 0) {
          AppContext run;
          run.state.DataDir = data;
          _exit(LockDataDir(run).ok() ? 0 : 1);  // no clean end: as a kill leaves it
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        break;
      }
      case Before::kEndedWithItsOwnTemporaryFile: {
        AppContext run;
        run.state.DataDir = data;
        ASSERT_TRUE(LockDataDir(run).ok());
        Result<TempFile> temp = CreateTempBeside(data / "Modlist_Local.txt");
        ASSERT_TRUE(temp.ok());
        ::close(temp.value().fd);
        break;
      }
    }
    PlantLeftovers(data);

    AppContext next;
    next.state.DataDir = data;
    ASSERT_TRUE(LockDataDir(next).ok());
    if (c.looked) {
      EXPECT_EQ(LeftoversThere(data), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(data / kDataDirSharedMarkerName));
    } else {
      EXPECT_EQ(LeftoversThere(data).size(), 3u);
    }
    if (c.before == Before::kEndedWithItsOwnTemporaryFile) {
      EXPECT_FALSE(TemporaryPathsLeft());  // the look took it away
    }
  }
}

// Ending clean is said only by the run that took the folder, and only while
// it holds it: the file says nothing while a run works.
TEST(DataDirLock, SaysNothingWhileARunHoldsItAndEndedCleanAfter) {
  TempDir tmp("pallax-data-dir-lock");
  const fs::path data = tmp / "data";
  const fs::path lockFile = data / kDataDirLockFileName;
  {
    AppContext run;
    run.state.DataDir = data;
    ASSERT_TRUE(PrepareDataDir(run).ok());
    ASSERT_TRUE(LockDataDir(run).ok());
    EXPECT_EQ(ReadFileBytes(lockFile), "");
    AppContext beside;
    beside.state.DataDir = data;
    EXPECT_FALSE(LockDataDir(beside).ok());
  }
  EXPECT_EQ(ReadFileBytes(lockFile), std::string(kDataDirEndedClean));
  auto held = platform::LockFile(lockFile);  // the lock went with the run
  ASSERT_TRUE(held.ok());
}

}  // namespace
}  // namespace pallax::test
