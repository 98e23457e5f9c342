// The database update against the loopback test server for a generated
// catalogue: (a) nothing changed, (b) some normal mods changed on the server,
// with their archives of about 1 MB each fetched again. For (b) the time the
// curl tool takes to fetch the same archives in one process (one connection
// reused) is printed beside it.
//
//   bench_db_update [mods] [changed] [kilobytes] [rounds]
//   (default 2000 mods, 100 changed, 1024 KB, 3 rounds)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalogue/catalogue_test_env.h"
#include "catalogue/mod_update.h"
#include "install/mod_reset.h"
#include "remote/server.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;
using pallax::test::CatalogueEnv;
using pallax::test::InstallLocally;
using pallax::test::ModLineText;
using pallax::test::TempDir;



std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

struct Catalogue {
  std::vector<std::string> local, server;
  std::vector<std::string> changedIds;
};

// Every tenth mod is optional; the first `changed` normal mods have a new
// version on the server.
Catalogue MakeCatalogue(int mods, int changed) {
  Catalogue c;
  for (int i = 1; i <= mods; ++i) {
    const std::string id = std::to_string(i);
    const bool optional = i % 10 == 0;
    const bool isChanged = !optional && static_cast<int>(c.changedIds.size()) < changed;
    c.local.push_back(ModLineText("Mod " + id, id, "Category " + std::to_string(i % 20), "01.01.2018 10:00:00",
                                  optional));
    c.server.push_back(ModLineText("Mod " + id, id, "Category " + std::to_string(i % 20),
                                   isChanged ? "02.01.2018 10:00:00" : "01.01.2018 10:00:00", optional));
    if (isChanged) c.changedIds.push_back(id);
  }
  return c;
}

struct RunResult {
  double seconds = -1;
  std::size_t logLines = 0;
};

// One update in a fresh environment; only ModUpdate itself is timed.
RunResult RunUpdate(const Catalogue& cat, std::size_t kilobytes, bool uiThread, unsigned seed) {
  CatalogueEnv env(false, uiThread);
  const fs::path scratch = env.tmp / "scratch";
  // Installed optional mods (checked for their markers) and the changed mods'
  // old versions, half of them installed in the game.
  for (std::size_t i = 0; i < cat.local.size(); i += 50) {
    const std::string id = std::to_string(i + 10);
    InstallLocally(env.data, env.game, scratch, id, {{"res_mods\\opt\\" + id + ".txt", id}}, "v1");
  }
  for (std::size_t k = 0; k < cat.changedIds.size(); ++k) {
    const std::string& id = cat.changedIds[k];
    InstallLocally(env.data, env.game, scratch, id, {{"res_mods\\0.9.20.0\\" + id + ".dds", "old"}}, "v1",
                   k % 2 == 0);
    pallax::test::BuildModArchive(env.server.path(id + ".zip"), scratch / ("s" + id), id,
                                  {{"res_mods\\0.9.20.0\\" + id + ".dds", RandomBytes(kilobytes * 1024, seed + k)}},
                                  "v2");
  }
  env.ctx.state.LocalModList = pallax::LineList(cat.local);
  env.ctx.state.ServerModList = pallax::LineList(cat.server);

  const auto start = Clock::now();
  pallax::Status st = pallax::ModUpdate(env.ctx, env.host, pallax::ModResetSteps());
  env.host.JoinWorkers();
  const double s = Seconds(Clock::now() - start);
  if (!st.ok()) {
    std::fprintf(stderr, "update failed: %s\n", st.error().message.c_str());
    return {};
  }
  if (env.ctx.state.LocalModList.size() != cat.server.size()) return {};
  for (const auto& id : cat.changedIds) {
    std::error_code ec;
    if (!fs::exists(env.data / "Files" / id / "res_mods" / "0.9.20.0" / (id + ".dds"), ec)) {
      std::fprintf(stderr, "mod %s was not refreshed\n", id.c_str());
      return {};
    }
  }
  return {s, env.ctx.log.Count()};
}

// Seconds for one curl process fetching the changed archives, or -1; with
// direct, also the seconds FtpConnection takes for them (connect excluded).
double RunCurl(const Catalogue& cat, std::size_t kilobytes, unsigned seed, double* direct) {
  if (cat.changedIds.empty()) return 0;
  CatalogueEnv env;
  const fs::path scratch = env.tmp / "scratch";
  for (std::size_t k = 0; k < cat.changedIds.size(); ++k) {
    const std::string& id = cat.changedIds[k];
    pallax::test::BuildModArchive(env.server.path(id + ".zip"), scratch / ("s" + id), id,
                                  {{"res_mods\\0.9.20.0\\" + id + ".dds", RandomBytes(kilobytes * 1024, seed + k)}},
                                  "v2");
  }
  TempDir out("pallax-bench");
  if (direct != nullptr) {
    // The same archives through FtpConnection alone, for the transfer share of (b).
    pallax::FtpConnection conn("bench");
    conn.SetParams(env.server.params());
    if (!conn.Connect().ok()) return -1;
    const auto start = Clock::now();
    for (const auto& id : cat.changedIds) {
      if (!pallax::DownloadFile(conn, id + ".zip", out / ("d" + id + ".zip")).ok()) return -1;
    }
    *direct = Seconds(Clock::now() - start);
  }
  const pallax::FtpParams p = env.server.params();
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& id : cat.changedIds) files.emplace_back(id + ".zip", out / (id + ".zip"));
  const double s = pallax::bench::RunTimed(pallax::bench::CurlFetchArgs(p, files));
  if (s < 0) return -1;
  for (const auto& id : cat.changedIds) {
    std::error_code ec;
    if (fs::file_size(out / (id + ".zip"), ec) != fs::file_size(env.server.path(id + ".zip"))) return -1;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int mods = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int changed = argc > 2 ? std::atoi(argv[2]) : 100;
  const std::size_t kilobytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024;
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);

  const Catalogue unchanged = MakeCatalogue(mods, 0);
  const Catalogue withChanges = MakeCatalogue(mods, changed);
  std::printf("database update, %d mods, loopback server, %d rounds\n", mods, rounds);

  std::vector<double> a, aUi, b, curl, direct;
  for (int r = 0; r < rounds; ++r) {
    const RunResult ra = RunUpdate(unchanged, kilobytes, false, 1);
    const RunResult raUi = RunUpdate(unchanged, kilobytes, true, 1);
    const RunResult rb = RunUpdate(withChanges, kilobytes, false, 7);
    double rd = 0;
    const double rc = RunCurl(withChanges, kilobytes, 7, &rd);
    if (ra.seconds < 0 || raUi.seconds < 0 || rb.seconds < 0 || rc < 0) return 1;
    a.push_back(ra.seconds);
    aUi.push_back(raUi.seconds);
    b.push_back(rb.seconds);
    curl.push_back(rc);
    direct.push_back(rd);
    std::printf("round %d: (a) no change %.3f s (with a UI thread %.3f s)   (b) %d changed x %zu KB %.3f s   "
                "curl, same %d archives %.3f s   FtpConnection alone %.3f s\n",
                r + 1, ra.seconds, raUi.seconds, changed, kilobytes, rb.seconds, changed, rc, rd);
  }
  std::printf("median:  (a) %.3f s (with a UI thread %.3f s)   (b) %.3f s   curl %.3f s   FtpConnection alone %.3f s\n",
              Median(a), Median(aUi), Median(b), Median(curl), Median(direct));
  return 0;
}
