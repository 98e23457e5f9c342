// Saved configurations: which mods are installed, with the game's two mod
// configuration folders and the chosen file options, saved to a file of the
// user's choice and loaded back through an ordinary install run.
//
//   configuration file  one mod id per line (CR LF, ANSI), the ids of the
//                       installed markers INF_ACTIVE\*.inf
//   companion folder    DataDir\configs\<bare file name>\res_mods\configs and
//                       ...\mods\configs: copies of the game's folders
//   file options        GameDir\res_mods\configs\Pallax\: for each installed
//                       mod with a file-option file, its file list record
//                       <id>.inf and the chosen option files (bare names)
//   last used           DataDir\lastinstalledconfig.zel with the companion
//                       folder DataDir\configs\lastused, written when the game
//                       is started
//
// "Save to File", "Load from File" and "Load last used config" start on the
// user-interface thread; their file work runs on the workers saveconfigthread,
// LoadConfig and savedefaultconfigsettings, with the main window disabled.
// The configuration restore runs on the install run's thread at its end.
//
// A companion folder is replaced only by a complete copy: the new copy is made
// beside it and swapped in when both folders were copied, so a failed copy
// leaves the previous snapshot as it was. Every path built from GameDir, a mod
// id, a record line or an option file line goes through the root-checked
// helpers; ids must be decimal numbers.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "install/install_run.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kConfigsFolder = "configs";
inline constexpr const char* kLastUsedConfigFolder = "lastused";
inline constexpr const char* kLastUsedConfigFile = "lastinstalledconfig.zel";
inline constexpr const char* kFileOptionFolder = "res_mods\\configs\\Pallax";
inline constexpr const char* kGameResModsConfigs = "res_mods\\configs";
inline constexpr const char* kGameModsConfigs = "mods\\configs";

inline constexpr const char* kTextDeleteInstalledFirst = "Delete first all allready installed Mods ? ";
inline constexpr const char* kTextConfigLoaded = "Config loaded: ";
inline constexpr const char* kTextNoLastUsedConfig = "No \"last used Config File\" found";
inline constexpr const char* kTextNotASavedConfig = "This file is not a saved Pallax configuration: ";
inline constexpr const char* kTextNoModOnServer =
    "No mod of this configuration is on the server. Nothing was changed: ";
inline constexpr const char* kTextLoadFailedPutBack =
    "The configuration could not be installed, so the mods installed before are back in place: ";
inline constexpr const char* kTextProfileNotOverwritten =
    "This file is the server profile of Pallax and is not overwritten: ";

// A game folder that a configuration load moved aside instead of deleting it.
struct FolderAside {
  fs::path original;
  fs::path aside;
};

// The record of the folders a configuration load moved aside, in DataDir: one
// line with the original path, one with where it went, for each folder. It
// stays on disk until the load's install run has ended, so a run that never
// ended leaves the way back written down.
inline constexpr const char* kModFoldersAsideRecord = "ModFoldersAside.txt";

// What the configuration commands ask of the windows. Every call has a
// harmless default; the window front end delivers window changes to its
// user-interface thread.
class ConfigHost {
 public:
  virtual ~ConfigHost() = default;

  // Runs work on the user-interface thread and waits (default: at once).
  virtual void RunOnUiThread(const std::function<void()>& work) { work(); }
  // Starts a worker thread (default: runs work at once).
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> work) { work(); }

  // SaveDialog1 and OpenDialog1 (default extension ".zcf", filter
  // "*.zcf|*.zcf"): the chosen file, nullopt when the dialog was cancelled.
  virtual std::optional<fs::path> ChooseSaveFile() { return std::nullopt; }
  virtual std::optional<fs::path> ChooseLoadFile() { return std::nullopt; }
  // The server profile files of this run (default.zcf next to the program and
  // the one actually read); "Save to File" never writes over one of them.
  virtual std::vector<fs::path> ServerProfileFiles() { return {}; }

  // "Delete first all allready installed Mods ? " answered Yes: checks "mods
  // Folder" and "res_mods Folder" in the settings window and runs the
  // cleaning's folder step with its checks (the cleaning lives above this
  // library), which moves the two folders aside (MoveModFoldersAside) rather
  // than deleting them. Returns what was moved.
  virtual Result<std::vector<FolderAside>> SetInstalledModsAside() {
    return MakeError("the cleaning is not available");
  }
  // Label5 of the information panel.
  virtual void SetContentLabel(const std::string& /*text*/) {}
  // Presses "Install Mods"; false when both queues were empty (no run).
  virtual bool PressInstallMods() { return false; }
  // Closes the main window 100 ms later (Timer1), which ends the program.
  virtual void CloseMainWindowSoon() {}

  // The end of a worker: saveconfigthread, savedefaultconfigsettings, or the
  // load's part before the install run (ok: the run was started).
  virtual void ConfigSaveEnded(const Status& /*result*/) {}
  virtual void LastUsedSaveEnded(const Status& /*result*/) {}
  virtual void ConfigLoadStarted(const Status& /*result*/) {}
};

// How a configuration command ended on the user-interface thread.
enum class ConfigCommand {
  Started,    // its worker was started (and, with a run-now host, has ended)
  Cancelled,  // the dialog was cancelled, or nothing was to be done
  Failed,     // logged ("ERROR: ...") and the main window enabled again
};

// The ids of the installed markers DataDir\INF_ACTIVE\*.inf in listing order;
// names that are not decimal ids are left out.
std::vector<std::string> InstalledModIds(const fs::path& dataDir);

// "Save to File" (SaveConfig1, Image10): rebuilds the file-option folder, asks
// for the file, writes the id list and starts saveconfigthread. Failures log
// "ERROR: Save Config File".
ConfigCommand SaveConfigToFile(AppContext& ctx, ConfigHost& host);

// Thread saveconfigthread for the companion folder DataDir\configs\<name>.
// Log lines, ProgressBar1 steps 1 to 5, "FINISH" appended on success, or
// "ERROR: Save config!" (the previous snapshot then stays as it was).
Status SaveConfigThread(AppContext& ctx, ConfigHost& host, const std::string& name);

// "Load from File" (LoadConfig1, Image8) and "Load last used config"
// (Loadlastusedconfig1). The main window is disabled until the install run
// ends. Everything is checked before the game is touched: a file with a line
// that is not a mod id (a server profile, any other file) is refused with an
// error box; the server must answer for every mod; a configuration none of
// whose mods is on the server is refused. Only then is "Delete first all
// allready installed Mods ? " asked (default No); Yes moves the game's mods
// and res_mods folders aside, and they come back when the install run fails
// (EndConfigurationLoadRun).
ConfigCommand LoadConfigFromFile(AppContext& ctx, ConfigHost& host);
ConfigCommand LoadLastUsedConfig(AppContext& ctx, ConfigHost& host);

// Save last used configuration (the game start): with at least one installed
// mod, writes lastinstalledconfig.zel and starts savedefaultconfigsettings,
// which closes the main window once the snapshot is complete. Cancelled when
// no mod is installed; Failed after "ERROR: Save last used Config File".
ConfigCommand SaveLastUsedConfig(AppContext& ctx, ConfigHost& host);

// Thread savedefaultconfigsettings: the snapshot DataDir\configs\lastused,
// "INFO: Save last used Config File...OK" and the close. A failed copy ends
// it without the line and without the close.
Status SaveDefaultConfigSettings(AppContext& ctx, ConfigHost& host);

// The configuration restore at the end of an install run that loads a
// configuration: copies the companion folder DataDir\configs\<folder> back
// into the game and puts the saved file options back in place. Failures of
// single files are logged and skipped; an unreadable companion folder is an
// error.
Status RestoreConfiguration(AppContext& ctx, const fs::path& gameDir, const std::string& folder);

// The end of a configuration load, shown on the user-interface thread: log
// lines, the message and Label7 "Config loaded: " + ConfigName, ProgressBar1 at 0.
void ShowConfigurationLoadEnd(AppContext& ctx, InstallHost& host);

// The end of an install run that loads a configuration (called by the run on
// its thread, also after a failure). With folders the load moved aside (the
// record kModFoldersAsideRecord): a run that reached its end deletes them; a
// failed run deletes what it made in their place, puts them back and says so
// in an error box. A failed run also clears ConfigLoadPending, so the next
// ordinary run is no configuration load.
void EndConfigurationLoadRun(AppContext& ctx, InstallHost& host, const Status& runResult);

// ---- pieces, tested on their own ---------------------------------------------

// Renames GameDir\mods and GameDir\res_mods (when present) to unused names
// beside them and makes mods\<version> and res_mods\<version> again. Logs
// where each went. A rename that fails puts back what was already moved.
Result<std::vector<FolderAside>> MoveModFoldersAside(Log& log, const fs::path& gameDir,
                                                     const std::string& gameVersionDir);
// Deletes what lies at each original place and renames the aside folder back.
Status PutModFoldersBack(Log& log, const std::vector<FolderAside>& moved);

// The ids of a file that must be a saved configuration: every line that is
// not empty is a decimal mod id; otherwise the file is refused as a whole.
Result<std::vector<std::string>> ReadSavedConfiguration(const fs::path& file);

// Rebuilds GameDir\res_mods\configs\Pallax from the installed mods with file
// options (the first part of "Save to File").
Status RebuildFileOptionFolder(AppContext& ctx, const fs::path& gameDir, const std::vector<std::string>& ids);

// Copies the game's res_mods\configs and mods\configs into a new folder beside
// DataDir\configs\<folder> and swaps it in once both are complete.
// step(n) reports the progress positions 2 to 5.
Status SnapshotConfigFolders(const fs::path& dataDir, const fs::path& gameDir, const std::string& folder,
                             const std::function<void(int)>& step);

// The ids of a configuration file in file order: lines that are not decimal
// ids are logged ("ERROR: Mod id refused: ") and skipped, empty lines and
// repeated ids are skipped.
Result<std::vector<std::string>> ReadConfigIds(AppContext& ctx, const fs::path& file);

// True when file names one of the given profile files (the same file, or the
// same path once links and dots are resolved).
bool IsSameFile(const fs::path& file, const std::vector<fs::path>& others);

}  // namespace pallax
