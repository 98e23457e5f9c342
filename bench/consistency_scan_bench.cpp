// The consistency scan over a game folder with many installed mods, beside a
// bare loop of stat() over exactly the paths the mods' records name.
//
//   bench_consistency_scan [mods] [files per mod] [rounds]
//   (default 500 mods, 20 files each = 10,000 game files, 7 rounds)
//   bench_consistency_scan --mirror DATA_DIR GAME_DIR [rounds]
//   (an existing data folder and game folder, such as the ones
//   catalogue_bench.py --keep leaves: most of its records name files that
//   are not installed)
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
//   - read + stat: reading every record, then stat() of its paths;
//   - read: reading every record, nothing more.
// Every scan must leave the markers as it found them (all of them for the
// generated trees); the program fails otherwise.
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
  const bool existing = argc > 1 && std::string(argv[1]) == "--mirror";
  const int mods = existing ? 0 : argc > 1 ? std::atoi(argv[1]) : 500;
  const int perMod = existing ? 2 : argc > 2 ? std::atoi(argv[2]) : 20;
  const int rounds = existing ? (argc > 4 ? std::atoi(argv[4]) : 7) : argc > 3 ? std::atoi(argv[3]) : 7;
  if ((existing && argc < 4) || (!existing && mods < 1) || perMod < 2 || rounds < 1) {
    std::fprintf(stderr,
                 "usage: bench_consistency_scan [mods] [files per mod >= 2] [rounds]\n"
                 "       bench_consistency_scan --mirror DATA_DIR GAME_DIR [rounds]\n");
    return 2;
  }
  pallax::test::TempDir tmp("pallax-bench-scan");
  const fs::path data = existing ? fs::path(argv[2]) : tmp / "data";
  const fs::path game = existing ? fs::path(argv[3]) : tmp / "game";

  std::vector<std::string> statPaths;
  if (existing) {
    for (const auto& record : pallax::platform::ListFiles(data / "INF_FILES", "*.inf")) {
      pallax::LineList list;
      if (!list.Load(record).ok()) return 1;
      for (const std::string& line : list.lines())
        if (!line.empty()) statPaths.push_back((game / Slashed(line)).string());
    }
  } else {
    if (!pallax::CreateMirrorFolders(data).ok()) return 1;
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
  }
  const std::size_t markers = CountFiles(data / "INF_ACTIVE");
  const std::size_t records = pallax::platform::ListFiles(data / "INF_FILES", "*.inf").size();
  // How many of the named files are there: all of them in the generated trees.
  std::size_t present = 0;
  {
    struct stat sb {};
    for (const std::string& p : statPaths) present += ::lstat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
  }

  pallax::AppContext ctx;
  ctx.state.DataDir = data;
  ctx.state.GameDir = game;
  ctx.state.GameVersionDir = existing ? "" : "1.0.0";
  pallax::CatalogueHost host;

  auto scan = [&] {
    const auto start = Clock::now();
    const pallax::Status st = pallax::ScanWotDir(ctx, host);
    const double s = Seconds(Clock::now() - start);
    if (!st.ok() || CountFiles(data / "INF_ACTIVE") != markers) {
      std::fprintf(stderr, "the scan failed or changed the markers\n");
      std::exit(1);
    }
    return s;
  };
  auto statLoop = [&] {
    const auto start = Clock::now();
    std::size_t found = 0;
    struct stat sb {};
    for (const std::string& p : statPaths) found += ::lstat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
    const double s = Seconds(Clock::now() - start);
    if (found != present) {
      std::fprintf(stderr, "stat loop found %zu of %zu files\n", found, present);
      std::exit(1);
    }
    return s;
  };
  // Reads every record; with lookAtFiles also lstat() of every path it names.
  auto readRecords = [&](bool lookAtFiles) {
    const auto start = Clock::now();
    std::size_t lines = 0, found = 0;
    struct stat sb {};
    for (const auto& record : pallax::platform::ListFiles(data / "INF_FILES", "*.inf")) {
      pallax::LineList list;
      if (!list.Load(record).ok()) std::exit(1);
      for (const std::string& line : list.lines()) {
        lines += !line.empty();
        found += lookAtFiles && !line.empty() && ::lstat((game / Slashed(line)).c_str(), &sb) == 0 &&
                 S_ISREG(sb.st_mode);
      }
    }
    const double s = Seconds(Clock::now() - start);
    if (lines != statPaths.size() || (lookAtFiles && found != present)) {
      std::fprintf(stderr, "the records name %zu paths (%zu found), %zu expected (%zu there)\n", lines, found,
                   statPaths.size(), present);
      std::exit(1);
    }
    return s;
  };
  auto readAndStat = [&] { return readRecords(true); };
  auto readOnly = [&] { return readRecords(false); };

  (void)scan();
  (void)statLoop();
  (void)readAndStat();
  (void)readOnly();
  std::vector<double> scans, stats, reads, readsOnly, ratios, readRatios;
  for (int r = 0; r < rounds; ++r) {
    scans.push_back(scan());
    stats.push_back(statLoop());
    reads.push_back(readAndStat());
    readsOnly.push_back(readOnly());
    ratios.push_back(scans.back() / stats.back());
    readRatios.push_back(scans.back() / reads.back());
    std::printf("round %d: scan %.2f ms, stat loop %.2f ms, read + stat %.2f ms, read %.2f ms\n", r + 1,
                scans.back() * 1e3, stats.back() * 1e3, reads.back() * 1e3, readsOnly.back() * 1e3);
  }
  std::printf("%zu records, %zu installed markers, %zu listed files (%zu there), %d rounds (medians; ratios taken "
              "pair by pair)\n",
              records, markers, statPaths.size(), present, rounds);
  std::printf("consistency scan:          %8.2f ms\n", Median(scans) * 1e3);
  std::printf("stat loop:                 %8.2f ms   scan / stat loop   %.1f\n", Median(stats) * 1e3, Median(ratios));
  std::printf("read records + stat loop:  %8.2f ms   scan / read + stat %.1f\n", Median(reads) * 1e3,
              Median(readRatios));
  std::printf("read records:              %8.2f ms\n", Median(readsOnly) * 1e3);
  return 0;
}
