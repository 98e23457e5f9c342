// Every download has a size cap and a time limit by the kind of file, and a
// full local disk is named as such: a real server on 127.0.0.1 that sends
// without end, slowly, or more than a kind may take.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/ftp_connection.h"
#include "remote_test_util.h"
#include "support/ftp_fixture.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::FtpTestServer;
using test::SmallDisk;
using test::TempDir;
using test::TestBytes;

// The program's limits with a text cap small enough for a test.
constexpr std::int64_t kSmallTextCap = 100000;
FtpDownloadLimits SmallTextCap() {
  FtpDownloadLimits limits;
  limits.text.maxBytes = kSmallTextCap;
  limits.picture.maxBytes = 2 * kSmallTextCap;
  return limits;
}

TEST(DownloadLimits, EachKindHasItsCapAndTimeLimitAndTheErrorNamesTheCause) {
  struct Case {
    const char* name;
    FtpTestServer::Options options;
    std::string remote;
    std::string content;  // the server's file (an endless one is not on disk)
    FtpDownloadLimits limits;
    bool onSmallDisk;
    int code;             // 0: the download is whole
    const char* message;  // the error's text holds this
  };
  auto endless = [](const std::string& name, long throttle = 0) {
    FtpTestServer::Options o;
    o.endless_files = {name};
    o.throttle = throttle;
    return o;
  };
  FtpDownloadLimits shortText = kFtpDownloadLimits;
  shortText.text.maxSeconds = 2;
  const Case cases[] = {
      {"a text file at the cap", {}, "Modlist_Server.txt", TestBytes(kSmallTextCap, 2), SmallTextCap(), false, 0, ""},
      {"a text file one byte over the cap",
       {},
       "Modlist_Server.txt",
       TestBytes(kSmallTextCap + 1, 2),
       SmallTextCap(),
       false,
       kFtpTooLarge,
       "Modlist_Server.txt is too large: 100001 bytes, the most allowed is 100000 bytes (the limit for a text file)"},
      {"an endless mod list at full speed", endless("Modlist_Server.txt"), "Modlist_Server.txt", "", SmallTextCap(),
       false, kFtpTooLarge, "Modlist_Server.txt is too large: more than 100000 bytes"},
      {"an endless mod list just above the slow-transfer limit", endless("Modlist_Server.txt", 1100),
       "Modlist_Server.txt", "", shortText, false, kFtpTookTooLong,
       "Modlist_Server.txt took too long: not complete after 2 s (the limit for a text file)"},
      {"an endless picture", endless("12-0.jpg"), "12-0.jpg", "", SmallTextCap(), false, kFtpTooLarge,
       "(the limit for a picture)"},
      {"an archive far over the text cap", {}, "12.zip", TestBytes(4 * kSmallTextCap, 3), SmallTextCap(), false, 0, ""},
      {"an archive onto a full disk",
       {},
       "12.zip",
       TestBytes(1 << 20, 4),
       kFtpDownloadLimits,
       true,
       kFtpDiskFull,
       "the disk is full (No space left on device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FtpTestServer server(c.options);
    if (!c.content.empty()) server.WriteFile(c.remote, c.content);
    TempDir tmp;
    fs::path local = tmp.path();
    std::unique_ptr<SmallDisk> disk;
    if (c.onSmallDisk) {
      local = tmp / "disk";
      disk = SmallDisk::Mount(local, 256 * 1024);
      if (!disk) GTEST_SKIP() << SmallDisk::WhyNot();  // the last row
    }
    const fs::path target = local / c.remote;
    test::WriteFileBytes(target, "old copy");
    FtpConnection conn("test");
    conn.SetParams(server.params());
    conn.SetDownloadLimits(c.limits);
    ASSERT_TRUE(conn.Connect());

    Status st = conn.Download(c.remote, target);
    if (c.code == 0) {
      ASSERT_TRUE(st) << st.error().message;
      EXPECT_EQ(test::ReadFileBytes(target), c.content);
      EXPECT_TRUE(conn.Connected());
    } else if (st) {
      ADD_FAILURE() << "the download was taken whole";
    } else {
      EXPECT_EQ(st.error().code, c.code) << st.error().message;
      EXPECT_NE(st.error().message.find(c.message), std::string::npos) << st.error().message;
      EXPECT_EQ(test::ReadFileBytes(target), "old copy");
    }
    // No part of a refused file stays behind.
    EXPECT_EQ(FolderEntries(local), std::vector<std::string>{c.remote});
  }
}

}  // namespace
}  // namespace pallax
