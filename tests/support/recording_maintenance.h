// A front end for the cleaning, the game launch and the configuration
// commands that records what the windows would show and answers the dialogs
// from its fields. It is the install run's host too, wired as both program
// front ends wire theirs: "Install Mods" runs the install run at once, the run's
// configuration restore and game start call the real operations, and the
// consistency scan runs for real. Programs are started by the real platform
// call unless startProgram is set.
#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_host.h"
#include "catalogue/consistency_scan.h"
#include "install/install_run.h"
#include "install/saved_config.h"
#include "maintenance/cleaning.h"
#include "maintenance/game_launch.h"
#include "maintenance/maintenance_host.h"
#include "session/app_context.h"

namespace pallax::test {

class RecordingMaintenanceHost : public MaintenanceHost, public InstallHost {
 public:
  explicit RecordingMaintenanceHost(AppContext& ctx) : ctx_(ctx) {}

  // Both hosts run everything on the calling thread.
  void RunOnUiThread(const std::function<void()>& work) override { work(); }
  void StartWorker(const std::string& name, std::function<void()> work) override {
    Record("worker:" + name);
    work();
  }

  // ConfigHost
  std::optional<fs::path> ChooseSaveFile() override { return saveFile; }
  std::optional<fs::path> ChooseLoadFile() override { return loadFile; }
  std::vector<fs::path> ServerProfileFiles() override { return profileFiles; }
  Result<std::vector<FolderAside>> SetInstalledModsAside() override {
    Record("delete-installed-mods");
    return SetModFoldersAside(ctx_, *this);
  }
  void SetContentLabel(const std::string& text) override { Record("label5:" + text); }
  bool PressInstallMods() override { return pallax::PressInstallMods(ctx_, *this); }
  void CloseMainWindowSoon() override { Record("close-main"); }
  void ConfigSaveEnded(const Status& r) override { configSaveResult = r; }
  void LastUsedSaveEnded(const Status& r) override { lastUsedSaveResult = r; }
  void ConfigLoadStarted(const Status& r) override { configLoadResult = r; }

  // MaintenanceHost
  void SetMaintenanceStatus(const std::string& text) override { Record("status:" + text); }
  void SetMaintenanceProgressMaximum(int m) override { Record("progress-max:" + std::to_string(m)); }
  void SetMaintenanceProgressPosition(int p) override { Record("progress:" + std::to_string(p)); }
  void ShowCleaningSettings() override { Record("cleaning-settings"); }
  std::optional<fs::path> GameDirField() override { return gameDirField; }
  void StartConsistencyScan() override {
    Record("scan");
    CatalogueHost quiet;
    (void)ScanWotDir(ctx_, quiet);
  }
  bool GameRunning() override { return gameRunning; }
  Status StartProgram(const platform::ProgramStart& start) override {
    Record("start-program:" + start.program);
    started.push_back(start);
    return startProgram ? startProgram(start) : platform::StartDetached(start);
  }
  int GameStartWatchMilliseconds() override { return gameStartWatch; }
  void CleaningEnded(const Status& r) override { cleaningResult = r; }

  // InstallHost
  void SetInstallStatus(const std::string& text) override { Record("install-status:" + text); }
  Status RestoreLoadedConfiguration() override {
    Record("restore-config");
    return RestoreConfiguration(ctx_, ctx_.state.GameDir, ctx_.state.ConfigFolder);
  }
  void ShowConfigurationLoadEnd() override { pallax::ShowConfigurationLoadEnd(ctx_, *this); }
  void StartGame(const fs::path& /*executable*/, const fs::path& workingDir) override {
    Record("install-run-starts-game");
    (void)StartGameAfterInstallRun(ctx_, *this, workingDir);
  }

  std::vector<std::string> events() const {
    std::lock_guard l(mu_);
    return events_;
  }
  bool Has(const std::string& e) const {
    const auto v = events();
    return std::find(v.begin(), v.end(), e) != v.end();
  }
  void Clear() {
    std::lock_guard l(mu_);
    events_.clear();
    started.clear();
  }

  std::optional<fs::path> saveFile, loadFile, gameDirField;
  std::vector<fs::path> profileFiles;
  bool gameRunning = false;
  // The watch window of a game start: short, a stand-in that runs on is not
  // waited for long.
  int gameStartWatch = 300;
  std::function<Status(const platform::ProgramStart&)> startProgram;  // unset: the real start
  std::vector<platform::ProgramStart> started;
  std::optional<Status> configSaveResult, lastUsedSaveResult, configLoadResult, cleaningResult;

 private:
  void Record(std::string e) {
    std::lock_guard l(mu_);
    events_.push_back(std::move(e));
  }
  AppContext& ctx_;
  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

}  // namespace pallax::test
