// The install run for many large mods from the loopback test server, beside
// the same work done by one shell script with curl, unzip and cp -r.
//
//   bench_install [mods] [files per mod] [kilobytes per file] [rounds]
//   (default 20 mods of 200 files of 25 KB, i.e. about 5 MB each; 3 rounds)
//
// Each round starts from an empty data folder and an empty game folder. The
// program's time covers DownloadAndInstallMods (downloads, picture and
// modsettings checks, extraction, checks, copies into the game); the script's
// time covers one bash process that, per mod, fetches the archive with curl,
// extracts it with unzip and copies the package with cp -r.
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalogue/mirror.h"
#include "install/install_run.h"
#include "platform/archive.h"
#include "remote/server.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;
using pallax::test::FtpTestServer;
using pallax::test::TempDir;


std::string FileRel(int mod, int f) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "res_mods\\0.9.20.0\\gui\\m%02d\\d%02d\\f%03d.bin", mod, f % 10, f);
  return buf;
}

// Marks every entry as written on Windows, as the publishing side's archives
// are; unzip then reads the backslashes in the names as separators.
void MarkMadeOnWindows(const fs::path& zipPath) {
  int code = 0;
  zip_t* za = zip_open(zipPath.c_str(), 0, &code);
  if (za == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", zipPath.c_str());
    std::exit(1);
  }
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_DOS, 0x20);
  }
  if (zip_close(za) != 0) {
    std::fprintf(stderr, "cannot write %s\n", zipPath.c_str());
    std::exit(1);
  }
}

// Publishes mod ids 1..mods: files of random (incompressible) bytes.
void Publish(const FtpTestServer& server, const fs::path& scratch, int mods, int files, std::size_t bytes) {
  std::mt19937_64 rng(42);
  for (int m = 1; m <= mods; ++m) {
    const std::string id = std::to_string(m);
    const fs::path stage = scratch / ("stage-" + id);
    std::vector<std::pair<std::string, fs::path>> entries;
    std::string record;
    for (int f = 0; f < files; ++f) {
      std::string content(bytes, '\0');
      for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const auto v = rng();
        std::memcpy(&content[i], &v, 8);
      }
      const fs::path file = stage / ("f" + std::to_string(f));
      pallax::test::WriteFileBytes(file, content);
      entries.emplace_back("Files\\" + id + "\\" + FileRel(m, f), file);
      record += FileRel(m, f) + "\r\n";
    }
    pallax::test::WriteFileBytes(stage / "inf", "admin\r\ndev\r\n\r\n\r\n01.01.2026 10:00:00\r\n");
    pallax::test::WriteFileBytes(stage / "rec", record);
    entries.emplace_back("INF_INFO\\" + id + ".inf", stage / "inf");
    entries.emplace_back("INF_FILES\\" + id + ".inf", stage / "rec");
    if (pallax::Status st = pallax::platform::CreateArchive(server.path(id + ".zip"), entries); !st) {
      std::fprintf(stderr, "archive %s: %s\n", id.c_str(), st.error().message.c_str());
      std::exit(1);
    }
    fs::remove_all(stage);
    MarkMadeOnWindows(server.path(id + ".zip"));
  }
}

// Every file of every mod in the game folder with the right size.
bool AllInstalled(const fs::path& game, int mods, int files, std::size_t bytes) {
  std::size_t count = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(game, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() && it->file_size() == bytes) ++count;
  }
  return count == static_cast<std::size_t>(mods) * static_cast<std::size_t>(files);
}

double RunProgram(const FtpTestServer& server, int mods, int files, std::size_t bytes) {
  TempDir tmp("pallax-bench-inst");
  pallax::AppContext ctx;
  ctx.state.DataDir = tmp / "data";
  ctx.state.GameDir = tmp / "prefix" / "drive_c" / "World_of_Tanks";
  fs::create_directories(ctx.state.GameDir);
  fs::create_directories(tmp / "prefix" / "drive_c" / "users" / "bench" / "AppData" / "Roaming");
  pallax::test::WriteFileBytes(tmp / "prefix" / "system.reg", "WINE REGISTRY Version 2\n");
  if (!pallax::CreateMirrorFolders(ctx.state.DataDir).ok()) throw std::runtime_error("cannot create the mirror folders");
  ctx.state.ServerDir = server.params().directory;
  ctx.mainConn.SetParams(server.params());
  if (!pallax::ConnectServer(ctx)) {
    std::fprintf(stderr, "connect failed\n");
    return -1;
  }
  for (int m = 1; m <= mods; ++m) ctx.state.DownloadQueue.push_back(std::to_string(m));
  pallax::InstallHost host;  // no windows: every effect is a no-op

  const auto start = Clock::now();
  const pallax::Status st = pallax::DownloadAndInstallMods(ctx, host);
  const double s = Seconds(Clock::now() - start);
  if (!st.ok()) {
    std::fprintf(stderr, "install run failed: %s\n", st.error().message.c_str());
    for (const auto& l : ctx.log.Lines()) std::fprintf(stderr, "  %s\n", l.c_str());
    return -1;
  }
  return AllInstalled(ctx.state.GameDir, mods, files, bytes) ? s : -1;
}

double RunScript(const FtpTestServer& server, int mods, int files, std::size_t bytes) {
  TempDir tmp("pallax-bench-sh");
  const fs::path data = tmp / "data", game = tmp / "game";
  fs::create_directories(data / "ZIP");
  fs::create_directories(game);
  const pallax::FtpParams p = server.params();
  const std::string base = "ftp://127.0.0.1:" + std::to_string(p.port) + "/%2FPallax4/ModularServer/";
  const std::string script =
      "set -e\n"
      "for id in $(seq 1 " + std::to_string(mods) + "); do\n"
      "  curl -sS -4 --noproxy '*' --ftp-method singlecwd -u \"$PX_USER\" -o \"$PX_DATA/ZIP/$id.zip\" "
      "\"$PX_BASE$id.zip\"\n"
      "  unzip -qq -o \"$PX_DATA/ZIP/$id.zip\" -d \"$PX_DATA\" 2>/dev/null || [ $? -eq 1 ]\n"
      "  cp -r \"$PX_DATA/Files/$id/.\" \"$PX_GAME/\"\n"
      "done\n";
  const std::string user = "PX_USER=" + p.user + ":" + p.password;
  const std::string baseEnv = "PX_BASE=" + base;
  const std::string dataEnv = "PX_DATA=" + data.string();
  const std::string gameEnv = "PX_GAME=" + game.string();
  std::vector<std::string> env = {user, baseEnv, dataEnv, gameEnv, "PATH=/usr/bin:/bin"};
  const double s = pallax::bench::RunTimed({"bash", "-c", script}, &env);
  if (s < 0) return -1;
  return AllInstalled(game, mods, files, bytes) ? s : -1;
}


}  // namespace

int main(int argc, char** argv) {
  const int mods = argc > 1 ? std::atoi(argv[1]) : 20;
  const int files = argc > 2 ? std::atoi(argv[2]) : 200;
  const int kilobytes = argc > 3 ? std::atoi(argv[3]) : 25;
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
  const std::size_t bytes = static_cast<std::size_t>(kilobytes) * 1024;

  FtpTestServer server;
  TempDir scratch("pallax-bench-pub");
  Publish(server, scratch.path(), mods, files, bytes);
  std::printf("%d mods of %d files of %d KB (%.1f MB per archive) from 127.0.0.1, %d rounds\n", mods, files,
              kilobytes, static_cast<double>(fs::file_size(server.path("1.zip"))) / 1e6, rounds);

  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    const double a = RunProgram(server, mods, files, bytes);
    const double b = RunScript(server, mods, files, bytes);
    if (a < 0 || b < 0) return 1;
    ours.push_back(a);
    theirs.push_back(b);
    std::printf("round %d: install run %.3f s   curl+unzip+cp script %.3f s\n", r + 1, a, b);
  }
  std::printf("median:  install run %.3f s   curl+unzip+cp script %.3f s\n", Median(ours), Median(theirs));
  return 0;
}
