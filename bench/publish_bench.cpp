// Publishing one large mod to the loopback test server, beside the same
// transfer done by `zip -r` and one `curl -T` upload of the result.
//
//   bench_publish [files] [kilobytes per file] [rounds]
//   (default 2,000 files of 50 KB, i.e. about 100 MB; 3 rounds)
//
// The program's time covers PublishMod as "Upload" runs it: fresh reads of
// the server files, the work tree, the archive, the archive unpacked again
// and compared, and the nine uploads through the safe server write. The
// script's time covers zip -r of the mod folder and one curl upload. Each
// round publishes the mod again under its ID. Half of every file is random
// bytes, half repeated text, so Deflate works as on real mods.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "admin/admin_host.h"
#include "admin/mod_publish.h"
#include "admin/multi_use.h"
#include "admin/server_init.h"
#include "bench_util.h"
#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int kb = argc > 2 ? std::atoi(argv[2]) : 50;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

  pallax::test::TempDir tmp{"pallax-bench-publish"};
  pallax::test::FtpTestServer server;
  const fs::path mod = tmp / "src" / "res_mods";
  std::mt19937 random(11);
  const std::string text = "\"setting\": true, \"value\": 12345,\r\n";
  for (int f = 0; f < files; ++f) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kb) * 1024);
    while (bytes.size() < static_cast<std::size_t>(kb) * 512) bytes += static_cast<char>(random());
    while (bytes.size() < static_cast<std::size_t>(kb) * 1024) bytes += text;
    bytes.resize(static_cast<std::size_t>(kb) * 1024);
    char rel[64];
    std::snprintf(rel, sizeof rel, "0.9.20.0/gui/d%02d/f%04d.bin", f % 40, f);
    pallax::test::WriteFileBytes(mod / rel, bytes);
  }
  const fs::path picture = tmp / "p.jpg";
  pallax::test::WriteFileBytes(picture, std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF");

  pallax::AppContext ctx;
  ctx.mainConn.SetParams(server.params());
  ctx.state.ServerDir = server.params().directory;
  ctx.state.DataDir = tmp / "data";
  fs::create_directories(ctx.state.DataDir);
  if (!ctx.mainConn.Connect().ok() ||
      !pallax::InitServer(ctx.mainConn, tmp / "init", {.categories = {"Tools"}, .programTitle = "Pallax"}).ok()) {
    std::fprintf(stderr, "cannot prepare the server\n");
    return 1;
  }
  pallax::AdminHost host;
  std::vector<double> program, script;
  std::string id;
  for (int r = 0; r < rounds; ++r) {
    pallax::PublishRequest req;
    req.name = "Bench Mod";
    req.category = "Tools";
    req.id = id;
    req.idMode = id.empty() ? pallax::IdMode::New : pallax::IdMode::Existing;
    req.optional = false;
    req.folder = mod;
    req.pictures[0] = picture;
    req.multiUse = pallax::LoadMultiUseList(ctx.state.DataDir);
    req.logKind = pallax::ServerLogKind::None;
    const auto start = Clock::now();
    const pallax::PublishReport report = pallax::PublishMod(ctx, host, req, pallax::PublishMode::Upload);
    program.push_back(Seconds(Clock::now() - start));
    if (!report.status.ok()) {
      std::fprintf(stderr, "publish failed: %s\n", report.status.error().message.c_str());
      return 1;
    }
    id = report.id;

    const pallax::FtpParams p = server.params();
    const std::string url = "ftp://127.0.0.1:" + std::to_string(p.port) + p.directory + "/script.zip";
    const std::string zip = (tmp / "script.zip").string();
    fs::remove(zip);
    const std::string cmd = "cd '" + (tmp / "src").string() + "' && zip -qr '" + zip + "' res_mods && curl -s -T '" +
                            zip + "' --user '" + p.user + ":" + p.password + "' '" + url + "'";
    script.push_back(pallax::bench::RunTimed({"bash", "-c", cmd}));
    if (script.back() < 0) return 1;
    std::printf("round %d: program %.2f s, zip + curl %.2f s\n", r + 1, program.back(), script.back());
  }
  const double a = Median(program), b = Median(script);
  std::printf("%d files of %d KB: program median %.2f s, zip -r + curl -T median %.2f s, ratio %.2f\n", files, kb, a, b,
              a / b);
  return 0;
}
