// Many small downloads over one connection: FtpConnection against the curl
// command line tool fetching the same files in one process (one control
// connection, reused), both from the loopback test server.
//
//   bench_ftp_small_files [files] [kilobytes] [rounds] [--no-curl]
//   (default 200 files of 100 KB, 3 rounds; --no-curl times FtpConnection only)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "remote/ftp_connection.h"
#include "bench_util.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;
using pallax::test::FtpTestServer;
using pallax::test::TempDir;


// Times the same set of equally sized files fetched first through FtpConnection and then, unless
// switched off, through one curl process. Both runners use this naming function for the remote and
// the local name, download into a directory of their own and return seconds or -1. A time counts
// only if every file arrived with its full size. The server and its files are set up once and
// shared by all rounds.
std::string Name(int i) {
  char buf[32];
  // Three digits are a minimum: 7 gives f007.bin and 1000 gives f1000.bin, so names stay distinct.
  std::snprintf(buf, sizeof buf, "f%03d.bin", i);
  return buf;
}

bool AllThere(const fs::path& dir, int files, std::uintmax_t size) {
  for (int i = 0; i < files; ++i) {
    std::error_code ec;
    // With an error code argument file_size doesn't throw on a missing file; it sets ec, which
    // fails the check.
    if (fs::file_size(dir / Name(i), ec) != size || ec) return false;
  }
  return true;
}

// Seconds for one round of FtpConnection downloads (connect excluded), or -1.
double RunPallax(const FtpTestServer& server, int files, std::uintmax_t size) {
  TempDir out("pallax-bench");
  pallax::FtpConnection conn("bench");
  conn.SetParams(server.params());
  if (pallax::Status st = conn.Connect(); !st) {
    std::fprintf(stderr, "connect: %s\n", st.error().message.c_str());
    return -1;
  }
  // Starts after Connect, whereas curl's time includes starting the process and logging in.
  const auto start = Clock::now();
  for (int i = 0; i < files; ++i) {
    if (pallax::Status st = conn.Download(Name(i), out / Name(i)); !st) {
      std::fprintf(stderr, "download %s: %s\n", Name(i).c_str(), st.error().message.c_str());
      return -1;
    }
  }
  const double s = Seconds(Clock::now() - start);
  // The size check runs after the clock was read, so it adds nothing to the result.
  return AllThere(out.path(), files, size) ? s : -1;
}

// Seconds for one curl process fetching every file, or -1.
double RunCurl(const FtpTestServer& server, int files, std::uintmax_t size) {
  TempDir out("pallax-bench");
  const pallax::FtpParams p = server.params();
  std::vector<std::pair<std::string, fs::path>> wanted;
  for (int i = 0; i < files; ++i) wanted.emplace_back(Name(i), out / Name(i));
  const double s = pallax::bench::RunTimed(pallax::bench::CurlFetchArgs(p, wanted));
  // A curl that couldn't start or exited with an error ends here, before its files are looked at.
  if (s < 0) return -1;
  return AllThere(out.path(), files, size) ? s : -1;
}


}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 200;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 100;
  // At least one round, as Median indexes into its vector and needs an element; an argument of 0
  // or plain text becomes 1.
  const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
  // Read only in fourth place, so the three numbers must be given before it.
  const bool with_curl = !(argc > 4 && std::string(argv[4]) == "--no-curl");
  // Widened before multiplying, so the product isn't computed in int; 100 KB gives 102400 bytes.
  const std::uintmax_t size = static_cast<std::uintmax_t>(kilobytes) * 1024;

  FtpTestServer server;
  const std::string block(size, 'x');
  for (int i = 0; i < files; ++i) server.WriteFile(Name(i), block);

  std::printf("%d files of %d KB from 127.0.0.1, %d rounds\n", files, kilobytes, rounds);
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    const double a = RunPallax(server, files, size);
    // Without curl the 0 passes the failure test below and goes into theirs, which is then never
    // printed.
    const double b = with_curl ? RunCurl(server, files, size) : 0;
    if (a < 0 || b < 0) return 1;
    ours.push_back(a);
    theirs.push_back(b);
    if (with_curl) {
      std::printf("round %d: FtpConnection %.3f s   curl (one process) %.3f s\n", r + 1, a, b);
    } else {
      std::printf("round %d: FtpConnection %.3f s\n", r + 1, a);
    }
  }
  if (with_curl) {
    std::printf("median:  FtpConnection %.3f s   curl (one process) %.3f s\n", Median(ours), Median(theirs));
  } else {
    std::printf("median:  FtpConnection %.3f s\n", Median(ours));
  }
  return 0;
}
