// What the cleaning and the game launch ask of the windows. It extends the
// configuration commands' host (the load runs the cleaning's folder step, the
// game start saves the last used configuration), so one front-end object
// serves both.
//
// Every call has a harmless default. Calls come from the user-interface
// thread and from workers; the window front end carries window changes out on
// its user-interface thread and waits for them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "install/saved_config.h"
#include "platform/platform.h"
#include "platform/program_start.h"

namespace pallax {

// How long a game start is watched for wine failing at once.
inline constexpr int kGameStartWatchMilliseconds = 3000;

class MaintenanceHost : public ConfigHost {
 public:
  // Status label Label7 and progress bar ProgressBar3 at the top of the main window.
  virtual void SetMaintenanceStatus(const std::string& /*text*/) {}
  virtual void SetMaintenanceProgressMaximum(int /*maximum*/) {}
  virtual void SetMaintenanceProgressPosition(int /*position*/) {}

  // The settings window on its Cleaning tab.
  virtual void ShowCleaningSettings() {}
  // Text of the settings window's game folder field; nullopt means GameDir.
  virtual std::optional<std::filesystem::path> GameDirField() { return std::nullopt; }
  // The consistency scan scanwotdir (its refresh of the mod list enables the main window).
  virtual void StartConsistencyScan() {}
  // Returns once no consistency scan started before runs any more (default:
  // scans run at once, so none does).
  virtual void WaitForConsistencyScan() {}

  // True while the game client runs.
  virtual bool GameRunning() { return platform::IsProcessRunning("WorldOfTanks.exe"); }
  // Starts a program: the one way the game or its launcher is started.
  virtual Status StartProgram(const platform::ProgramStart& start) { return platform::StartDetached(start); }
  // The watch window of a game start (ProgramStart::watchMilliseconds).
  virtual int GameStartWatchMilliseconds() { return kGameStartWatchMilliseconds; }

  // The end of the cleaning's worker.
  virtual void CleaningEnded(const Status& /*result*/) {}
};

}  // namespace pallax
