// The environment of the maintenance tests: a data folder, a game folder
// inside a Wine prefix (so the game's user-settings folder with its caches is
// in the test's folder too), a context with recording front ends, and a
// folder outside both roots for sentinels that nothing may touch.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "catalogue/mirror.h"
#include "platform/platform.h"
#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/recording.h"
#include "support/recording_maintenance.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

struct MaintenanceEnv {
  MaintenanceEnv() {
    data = tmp / "data";
    prefix = tmp / "prefix";
    game = prefix / "drive_c" / "Games" / "World_of_Tanks";
    outside = tmp / "outside";
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "mods" / "1.0.0");
    fs::create_directories(game / "res_mods" / "1.0.0");
    WriteFileBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(prefix / "drive_c" / "users" / "pallax-test" / "AppData" / "Roaming");
    settings = platform::GameUserSettingsFolder(game);
    if (settings.string().rfind(tmp.path().string(), 0) != 0) {
      throw std::runtime_error("the game's settings folder is outside the test folder: " + settings.string());
    }
    WriteFileBytes(outside / "sentinel" / "keep.txt", "sentinel");
    fs::create_directories(outside / "sentinel" / "folder");
    WriteFileBytes(outside / "sentinel" / "folder" / "deep.txt", "deep");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.GameVersionDir = "1.0.0";
    ctx.ui = &ui;
    ctx.prompter = &prompter;
    ui.Attach(ctx.log);
  }

  // A file below the game folder, the data folder or the settings folder.
  void GameFile(const std::string& rel, const std::string& content = "x") const { WriteFileBytes(game / rel, content); }
  void DataFile(const std::string& rel, const std::string& content = "x") const { WriteFileBytes(data / rel, content); }

  fs::path sentinel() const { return outside / "sentinel"; }

  TempDir tmp{"pallax-maint"};
  fs::path data, prefix, game, settings, outside;
  AppContext ctx;
  RecordingUi ui;
  RecordingPrompter prompter;
  RecordingMaintenanceHost host{ctx};
};

}  // namespace pallax::test
