// Verifying many installed mods beside a find -newer / cmp shell script over
// the same trees.
//
//   bench_verify [mods] [files per mod] [bytes per file] [rounds]
//   (default 200 mods, 100 files each = 20,000 files, 4096 bytes, 5 rounds)
//
// The trees: DataDir with the mods' records, markers and packages, and a game
// folder holding a copy of every package, all files an hour old. Timed:
//   - verify, no index: every file is read and hashed (both sides);
//   - verify, index current: nothing changed since the last verify;
//   - verify after 1% of the game files were rewritten (same size);
//   - the script, all files: one cmp per file from a list of (id, path);
//   - the script, find -newer: cmp only for files newer than a stamp file
//     (it cannot see a deleted file, and trusts time stamps as the index does).
// Every verify must report exactly the rewritten files; the program fails otherwise.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalogue/mirror.h"
#include "integrity/verify.h"
#include "integrity/verify_index.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::RunTimed;
using pallax::bench::Seconds;
using pallax::bench::Slashed;
using pallax::bench::Write;

std::string Rel(int mod, int file) {
  return "res_mods\\1.0.0\\m" + std::to_string(mod) + "\\f" + std::to_string(file) + ".dat";
}

void AgeAll(const fs::path& root) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) fs::last_write_time(e.path(), old);
}

double TimeVerify(const fs::path& data, const fs::path& game, std::size_t expectFindings, std::size_t* hashed) {
  const auto start = Clock::now();
  auto report = pallax::VerifyInstalledMods({data, game, {}, {}});
  const double s = Seconds(Clock::now() - start);
  if (!report.ok() || report->findings.size() != expectFindings) {
    std::fprintf(stderr, "verify gave %zu findings, expected %zu\n", report.ok() ? report->findings.size() : 0,
                 expectFindings);
    std::exit(1);
  }
  if (hashed) *hashed = report->hashed;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int mods = argc > 1 ? std::atoi(argv[1]) : 200;
  const int perMod = argc > 2 ? std::atoi(argv[2]) : 100;
  const int bytes = argc > 3 ? std::atoi(argv[3]) : 4096;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  const auto setupStart = Clock::now();
  pallax::test::TempDir tmp("pallax-bench-verify");
  const fs::path data = tmp / "data", game = tmp / "game";
  if (!pallax::CreateMirrorFolders(data).ok()) return 1;

  std::string list;
  for (int m = 1; m <= mods; ++m) {
    std::string record;
    for (int f = 0; f < perMod; ++f) {
      const std::string rel = Rel(m, f);
      std::string content(static_cast<std::size_t>(bytes), 'a' + (m + f) % 26);
      content.replace(0, rel.size(), rel);
      Write(data / "Files" / std::to_string(m) / Slashed(rel), content);
      Write(game / Slashed(rel), content);
      record += rel + "\r\n";
      list += std::to_string(m) + "\t" + Slashed(rel) + "\n";
    }
    Write(data / "INF_FILES" / (std::to_string(m) + ".inf"), record);
    Write(data / "INF_ACTIVE" / (std::to_string(m) + ".inf"), record);
  }
  AgeAll(tmp.path());
  const fs::path listFile = tmp / "list.tsv";
  Write(listFile, list);
  const int total = mods * perMod;

  const fs::path script = tmp / "check.sh";
  Write(script,
        "#!/bin/sh\n"
        "# check.sh all|newer GAME DATA LIST STAMP\n"
        "mode=$1 game=$2 data=$3 list=$4 stamp=$5\n"
        "if [ \"$mode\" = all ]; then\n"
        "  while IFS='\t' read -r id rel; do\n"
        "    cmp -s \"$game/$rel\" \"$data/Files/$id/$rel\" || echo \"$rel\"\n"
        "  done < \"$list\"\n"
        "else\n"
        "  find \"$game\" -type f -newer \"$stamp\" | while read -r f; do\n"
        "    rel=${f#\"$game\"/}; id=${rel#res_mods/1.0.0/m}; id=${id%%/*}\n"
        "    cmp -s \"$f\" \"$data/Files/$id/$rel\" || echo \"$rel\"\n"
        "  done\n"
        "fi > /dev/null\n");
  fs::permissions(script, fs::perms::owner_all);
  const fs::path stamp = tmp / "stamp";
  Write(stamp, "");
  fs::last_write_time(stamp, fs::file_time_type::clock::now() - std::chrono::minutes(30));

  const double setupSeconds = Seconds(Clock::now() - setupStart);
  std::printf("trees made in %.1f s\n", setupSeconds);
  std::fflush(stdout);
  std::vector<double> cold, warm, changed, scriptAll, scriptNewer;
  std::size_t hashedCold = 0, hashedWarm = 0, hashedChanged = 0;
  const int touched = total / 100;
  for (int r = 0; r < rounds; ++r) {
    fs::remove(data / pallax::kVerifyIndexName);
    cold.push_back(TimeVerify(data, game, 0, &hashedCold));
    warm.push_back(TimeVerify(data, game, 0, &hashedWarm));
    // 1% of the files rewritten with other bytes of the same size, time stamps after the stamp file.
    for (int k = 0; k < touched; ++k) {
      const int m = 1 + (k * 7919 + r) % mods, f = (k * 31 + r) % perMod;
      const fs::path p = game / Slashed(Rel(m, f));
      std::string content(static_cast<std::size_t>(bytes), 'Z');
      Write(p, content);
      fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    }
    // A rewritten file may be hit twice; count the distinct ones.
    std::size_t differing = 0;
    for (int m = 1; m <= mods; ++m)
      for (int f = 0; f < perMod; ++f) {
        std::error_code ec;
        const auto t = fs::last_write_time(game / Slashed(Rel(m, f)), ec);
        differing += t > fs::last_write_time(stamp);
      }
    changed.push_back(TimeVerify(data, game, differing, &hashedChanged));
    scriptNewer.push_back(RunTimed({script.string(), "newer", game.string(), data.string(), listFile.string(),
                                    stamp.string()}));
    scriptAll.push_back(RunTimed({script.string(), "all", game.string(), data.string(), listFile.string(),
                                  stamp.string()}));
    std::printf("round %d: verify no index %.3f, index current %.3f, 1%% rewritten %.3f; script all %.3f, "
                "find -newer %.3f\n",
                r + 1, cold.back(), warm.back(), changed.back(), scriptAll.back(), scriptNewer.back());
    std::fflush(stdout);
    // Back to the packages' contents, an hour old again.
    for (int m = 1; m <= mods; ++m)
      for (int f = 0; f < perMod; ++f) {
        const fs::path p = game / Slashed(Rel(m, f));
        std::error_code ec;
        if (fs::last_write_time(p, ec) > fs::last_write_time(stamp)) {
          fs::copy_file(data / "Files" / std::to_string(m) / Slashed(Rel(m, f)), p, fs::copy_options::overwrite_existing);
          fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
      }
  }
  std::printf("%d mods, %d files of %d bytes, %d rounds (medians, seconds)\n", mods, total, bytes, rounds);
  std::printf("setup: %.3f\n", setupSeconds);
  std::printf("verify, no index (%zu files hashed):        %.3f\n", hashedCold, Median(cold));
  std::printf("verify, index current (%zu files hashed):   %.3f\n", hashedWarm, Median(warm));
  std::printf("verify, 1%% rewritten (%zu files hashed):    %.3f\n", hashedChanged, Median(changed));
  std::printf("script, cmp of every file:                 %.3f\n", Median(scriptAll));
  std::printf("script, find -newer then cmp:              %.3f\n", Median(scriptNewer));
  return 0;
}
