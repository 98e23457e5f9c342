// The consistency scan over a game folder with many installed mods, beside a
// bare loop of stat() over exactly the paths the mods' records name.
//
//   bench_consistency_scan [mods] [files per mod] [rounds]
//   (default 500 mods, 20 files each = 10,000 game files, 7 rounds)
//
// The trees: DataDir with one file list record (INF_FILES\<id>.inf, CR LF
// lines with backslashes, as the install leaves them) and its installed
// marker per mod, and a game folder holding every listed file. Each mod lists
// files in two folders of its own below res_mods\<version>\ and one file in a
// folder all mods share, as skins and configuration mods do.
//
// Timed in pairs, warm cache (one untimed pass of each first):
//   - the scan: ScanWotDir, the same call the windows and pallax-cli run;
//   - stat loop: stat() of every game path the records name, the paths
//     joined beforehand (the least any scan must do);
//   - read + stat: reading every record, then stat() of its paths.
// Every scan must leave all markers in place; the program fails otherwise.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalogue/catalogue_host.h"
#include "catalogue/consistency_scan.h"
#include "catalogue/mirror.h"
#include "core/line_list.h"
#include "platform/platform.h"
#include "session/app_context.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;
using pallax::bench::Slashed;
using pallax::bench::Write;

std::size_t CountFiles(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int mods = argc > 1 ? std::atoi(argv[1]) : 500;
  const int perMod = argc > 2 ? std::atoi(argv[2]) : 20;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  if (mods < 1 || perMod < 2 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_consistency_scan [mods] [files per mod >= 2] [rounds]\n");
    return 2;
  }
  pallax::test::TempDir tmp("pallax-bench-scan");
  const fs::path data = tmp / "data", game = tmp / "game";
  if (!pallax::CreateMirrorFolders(data).ok()) return 1;

  std::vector<std::string> statPaths;
  for (int m = 1; m <= mods; ++m) {
    std::string record;
    for (int f = 0; f < perMod; ++f) {
      std::string rel;
      if (f == 0)
        rel = "res_mods\\1.0.0\\gui\\flash\\m" + std::to_string(m) + ".swf";
      else
        rel = "res_mods\\1.0.0\\vehicles\\m" + std::to_string(m) + "\\" + (f % 2 ? "tracks" : "hull") + "\\f" +
              std::to_string(f) + ".dds";
      Write(game / Slashed(rel), "x");
      record += rel + "\r\n";
      statPaths.push_back((game / Slashed(rel)).string());
    }
    Write(data / "INF_FILES" / (std::to_string(m) + ".inf"), record);
    Write(data / "INF_ACTIVE" / (std::to_string(m) + ".inf"), record);
  }

  pallax::AppContext ctx;
  ctx.state.DataDir = data;
  ctx.state.GameDir = game;
  ctx.state.GameVersionDir = "1.0.0";
  pallax::CatalogueHost host;

  auto scan = [&] {
    const auto start = Clock::now();
    const pallax::Status st = pallax::ScanWotDir(ctx, host);
    const double s = Seconds(Clock::now() - start);
    if (!st.ok() || CountFiles(data / "INF_ACTIVE") != static_cast<std::size_t>(mods)) {
      std::fprintf(stderr, "the scan failed or did not keep every marker\n");
      std::exit(1);
    }
    return s;
  };
  auto statLoop = [&] {
    const auto start = Clock::now();
    std::size_t found = 0;
    struct stat sb {};
    for (const std::string& p : statPaths) found += ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
    const double s = Seconds(Clock::now() - start);
    if (found != statPaths.size()) {
      std::fprintf(stderr, "stat loop found %zu of %zu files\n", found, statPaths.size());
      std::exit(1);
    }
    return s;
  };
  auto readAndStat = [&] {
    const auto start = Clock::now();
    std::size_t found = 0;
    struct stat sb {};
    for (const auto& record : pallax::platform::ListFiles(data / "INF_FILES", "*.inf")) {
      pallax::LineList list;
      if (!list.Load(record).ok()) std::exit(1);
      for (const std::string& line : list.lines())
        found += ::stat((game / Slashed(line)).c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
    }
    const double s = Seconds(Clock::now() - start);
    if (found != statPaths.size()) {
      std::fprintf(stderr, "read + stat found %zu of %zu files\n", found, statPaths.size());
      std::exit(1);
    }
    return s;
  };

  (void)scan();
  (void)statLoop();
  (void)readAndStat();
  std::vector<double> scans, stats, reads, ratios, readRatios;
  for (int r = 0; r < rounds; ++r) {
    scans.push_back(scan());
    stats.push_back(statLoop());
    reads.push_back(readAndStat());
    ratios.push_back(scans.back() / stats.back());
    readRatios.push_back(scans.back() / reads.back());
    std::printf("round %d: scan %.2f ms, stat loop %.2f ms, read + stat %.2f ms\n", r + 1, scans.back() * 1e3,
                stats.back() * 1e3, reads.back() * 1e3);
  }
  std::printf("%d installed mods, %zu listed files, %d rounds (medians; ratios taken pair by pair)\n", mods,
              statPaths.size(), rounds);
  std::printf("consistency scan:          %8.2f ms\n", Median(scans) * 1e3);
  std::printf("stat loop:                 %8.2f ms   scan / stat loop   %.1f\n", Median(stats) * 1e3, Median(ratios));
  std::printf("read records + stat loop:  %8.2f ms   scan / read + stat %.1f\n", Median(reads) * 1e3,
              Median(readRatios));
  return 0;
}
