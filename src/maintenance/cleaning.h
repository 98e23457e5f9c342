// Cleaning: removes mods, logs, replays, screenshots and the game's caches,
// and on request the program's own downloaded content, as the ten cleaning
// options choose.
//
// "start cleaning" asks on the user-interface thread and then works on the
// worker "cleaning" with the main window disabled: it waits until no database
// update, picture download or consistency scan is working on the same folders,
// plans every deletion (each target checked against its root; a link is
// removed, never followed or entered; when a folder on the way to the game's
// caches is a link, the caches are left alone with a warning) and carries the
// plan out in four steps: folders,
// files, pictures, and the reset of the mirror. It refuses to run for a game
// folder that is empty, relative, missing, "/" or the home folder, and while
// the game runs.
//
// A folder or file that cannot be deleted (python.log excepted) ends the
// cleaning with the system's reason in an error box: what was deleted stays
// deleted, Label7 keeps "Cleaning....", no scan runs, and the main window is
// enabled again.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "maintenance/cleaning_options.h"
#include "maintenance/maintenance_host.h"
#include "platform/platform.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kTextCleaning = "Cleaning....";
inline constexpr const char* kTextCleaningAborted = "Cleaning aborted";
inline constexpr const char* kTextCleaningFinished = "Cleaning finished";
inline constexpr const char* kTextModsNotDeleted = "MODS Folder, WAS NOT BE DELETED! (Check the cleaning Options)";
inline constexpr const char* kTextResModsNotDeleted =
    "RES_MODS Folder, WAS NOT BE DELETED! (Check the cleaning Options)";
inline constexpr const char* kTextRestartAfterReset = "Click OK and restart Pallax.";
inline constexpr const char* kTextGameRunning = "World of Tanks is running! Please close first WoT!";
inline constexpr const char* kTextCleaningRefused = "Cleaning refused: ";

// The cache folders of the game's user-settings folder, in the order they are treated.
inline constexpr const char* kGameCacheFolders[] = {"dossier_cache", "account_caches", "battle_results",
                                                    "veh_cmp_cache", "profile",        "clan_cache",
                                                    "custom_data",   "messenger_cache", "tutorial_cache"};

// Everything one cleaning deletes, every path checked against its root. An
// entry is deleted when it exists at the time of its step.
struct CleaningPlan {
  fs::path gameDir;
  std::string gameVersionDir;
  // Folder step: GameDir\mods and GameDir\res_mods (unset: the option is off),
  // then the version folders mods\<GameVersionDir> and res_mods\<GameVersionDir>.
  std::optional<fs::path> mods, resMods;
  // File step.
  std::optional<fs::path> pythonLog, xvmLog, screenshots, replays;
  std::vector<fs::path> pallaxConfigs;  // DataDir\XVMconfigREINSTALL, DataDir\configs
  std::vector<fs::path> caches;         // emptied when they exist
  // Why the caches are left alone although chosen (a link on the way to them).
  std::optional<std::string> cachesSkipped;
  // Picture step: deleted when chosen; DataDir\IMG is made again in every case.
  std::vector<fs::path> pictures;
  fs::path imageFolder;
  // Reset step: deleted (folders, then files), then the folders made again.
  std::vector<fs::path> resetDeletions;
  std::vector<fs::path> resetFolders;
  bool reset = false;
  CleaningOptions options;
};

// The root rules: gameDir must be an absolute path of an existing folder that
// is neither "/" nor the home folder (also through links or dots).
Status CheckCleaningRoot(const fs::path& gameDir);

// Plans a cleaning; nothing is read beyond the folders on the way to each
// target, nothing is written. Fails when gameDir breaks the root rules or a
// target would leave its root.
Result<CleaningPlan> PlanCleaning(const fs::path& gameDir, const fs::path& dataDir, const fs::path& settingsFolder,
                                  const std::string& gameVersionDir, const CleaningOptions& options);

// The game's user-settings folder as the cleaning may enter it: an error
// naming the link when a folder on the way from place.base down to
// place.folder (that one included) is a link, since emptying the caches would
// then delete files wherever the link points. A part of the way that does not
// exist yet is no link.
Result<fs::path> SettingsFolderWithoutLinks(const platform::UserSettingsPlace& place);

// "start cleaning" (the click handler of Image7, reached through Image12's
// menu) with the options of the settings window's Cleaning tab. Runs the
// questions and the first label changes here and the work on the worker
// "cleaning"; returns whether the worker was started.
bool PressStartCleaning(AppContext& ctx, MaintenanceHost& host, const CleaningOptions& options);

// The cleaning's work on the calling thread (the worker's body): waits for the
// other workers, plans and executes the steps, and ends with the consistency
// scan and "Finished !" or with the reset and the close.
Status RunCleaning(AppContext& ctx, MaintenanceHost& host, const CleaningOptions& options);

// The folder step for a configuration load ("Delete first all allready
// installed Mods ? " answered Yes), with the same waits and checks: moves
// GameDir\mods and GameDir\res_mods aside (MoveModFoldersAside) and makes the
// version folders again. The load's install run deletes them at its end or
// puts them back when it fails.
Result<std::vector<FolderAside>> SetModFoldersAside(AppContext& ctx, MaintenanceHost& host);

// Holds what a cleaning must not run beside: the database update and the
// picture download (their connections) and the consistency scan (the marker
// folder). Logs once when it has to wait.
class CleaningLocks {
 public:
  explicit CleaningLocks(AppContext& ctx);

 private:
  std::unique_lock<std::recursive_mutex> database_, pictures_;
  std::unique_lock<std::mutex> markers_;
};

}  // namespace pallax
