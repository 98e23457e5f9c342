// The cleaning of a game folder of many files beside rm -rf of the same tree,
// and saving a configuration whose configs folders hold many files beside
// cp -r of the same folders.
//
//   bench_maintenance [files to clean] [config files] [rounds]
//   (default 50000 files, 5000 configuration files, 3 rounds)
//
// The cleaning's time covers RunCleaning with "mods Folder" and "res_mods
// Folder" (waiting for nobody, planning, deleting, making the version folders
// again, the consistency scan of an empty mirror); rm -rf deletes an identical
// tree. The save's time covers SnapshotConfigFolders (copy into a new folder,
// swap); cp -r copies the same two folders into an empty one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalogue/mirror.h"
#include "install/saved_config.h"
#include "maintenance/cleaning.h"
#include "session/app_context.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;

// files spread over folders of 100, half below mods, half below res_mods.
void MakeTree(const fs::path& root, int files, const std::string& top1, const std::string& top2) {
  for (int i = 0; i < files; ++i) {
    const fs::path folder = root / (i % 2 ? top1 : top2) / "1.0.0" / ("d" + std::to_string(i / 200));
    if (i % 200 < 2) fs::create_directories(folder);
    pallax::test::WriteFileBytes(folder / ("f" + std::to_string(i) + ".dat"), "content of a mod file " + std::to_string(i));
  }
}

class QuietHost : public pallax::MaintenanceHost {
 public:
  bool GameRunning() override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int configFiles = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<double> clean, rm, save, cp;
  for (int r = 0; r < rounds; ++r) {
    pallax::test::TempDir tmp("pallax-bench-maint");
    const fs::path game = tmp / "game";
    const fs::path data = tmp / "data";
    (void)pallax::CreateMirrorFolders(data);
    MakeTree(game, files, "mods", "res_mods");
    MakeTree(tmp / "copy", files, "mods", "res_mods");

    pallax::AppContext ctx;
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.GameVersionDir = "1.0.0";
    QuietHost host;
    pallax::CleaningOptions options{.mods = true, .resMods = true, .xvmLog = false, .pythonLog = false,
                                    .pallaxDownloadContent = false, .gameCaches = false, .screenshots = false,
                                    .replays = false, .pictures = false, .pallaxConfigs = false};
    auto start = Clock::now();
    const pallax::Status cleaned = pallax::RunCleaning(ctx, host, options);
    clean.push_back(Seconds(Clock::now() - start));
    if (!cleaned.ok() || fs::exists(game / "mods" / "1.0.0" / "d0")) {
      std::fprintf(stderr, "cleaning failed\n");
      return 1;
    }
    rm.push_back(pallax::bench::RunTimed({"rm", "-rf", (tmp / "copy" / "mods").string(), (tmp / "copy" / "res_mods").string()}));

    // Configuration folders: res_mods\configs and mods\configs.
    MakeTree(game / "cfg", configFiles, "res_mods", "mods");
    fs::rename(game / "cfg" / "res_mods" / "1.0.0", game / "res_mods" / "configs");
    fs::rename(game / "cfg" / "mods" / "1.0.0", game / "mods" / "configs");
    start = Clock::now();
    const pallax::Status saved = pallax::SnapshotConfigFolders(data, game, "bench.zcf", {});
    save.push_back(Seconds(Clock::now() - start));
    if (!saved.ok()) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().message.c_str());
      return 1;
    }
    fs::create_directories(tmp / "cp" / "res_mods");
    fs::create_directories(tmp / "cp" / "mods");
    cp.push_back(pallax::bench::RunTimed({"sh", "-c",
                                          "cp -r \"$0/res_mods/configs\" \"$1/res_mods/\" && cp -r \"$0/mods/configs\" \"$1/mods/\"",
                                          game.string(), (tmp / "cp").string()}));
  }
  std::printf("cleaning %d files: %.3f s (median of %d); rm -rf: %.3f s; ratio %.2f\n", files, Median(clean), rounds,
              Median(rm), Median(clean) / Median(rm));
  std::printf("saving a configuration of %d files: %.3f s; cp -r: %.3f s; ratio %.2f\n", configFiles, Median(save),
              Median(cp), Median(save) / Median(cp));
  return 0;
}
