// The program's start-up: the steps that run when the main window is first
// shown, in order, with every condition that ends the start-up early.
//
// The sequence itself knows no windows. What it needs from a front end, and the
// steps that belong to other subsystems, go through StartupDelegate; the Qt main
// window and the console front end each implement it.
#pragma once

#include <filesystem>
#include <string>

#include "session/app_context.h"
#include "startup/admin_gate.h"
#include "startup/password_prompt.h"
#include "startup/settings_file.h"

namespace pallax {

// The start-up ends early in one of these ways.
enum class StartupOutcome {
  Completed,           // step 13 reached: the server settings fetch was started
  Ended,               // ended early, the main window stays open
  MainWindowClosed,    // ended early and the main window was closed
};

class StartupDelegate {
 public:
  virtual ~StartupDelegate() = default;

  // Step 1: let pending window messages be processed once.
  virtual void ProcessPendingEvents() {}
  // Step 4.3: lay out the database status label.
  virtual void LayoutDatabaseStatusLabel() {}
  // The server profile looked for at start-up (default.zcf next to the program).
  virtual std::filesystem::path ProfilePath();
  // Right after the profile was read (DataDir and SettingsPath are set): a
  // front end may point them elsewhere before the folders are created.
  virtual void AfterProfileRead(AppContext& /*ctx*/) {}
  // The password prompt window (user and admin passwords).
  virtual PasswordPrompt& Prompt() = 0;
  // The window state the settings file is read into, and the settings hooks.
  virtual SettingsModel& Settings() = 0;
  virtual SettingsHooks& SettingsEffects() = 0;
  // After Settings.txt was applied to the model: show it in the windows.
  virtual void ApplySettingsToWindows(AppContext& /*ctx*/, const SettingsModel& /*model*/) {}
  // After the admin gate: show or hide what admin mode decides.
  virtual void ApplyAdminAccess(AppContext& /*ctx*/, const AdminGateResult& /*gate*/) {}
  // Step 6: the main connection (ConnectServer); false ends the start-up.
  virtual bool ConnectMainServer(AppContext& ctx);
  // Step 7: the server's start message. A transfer or file error ends the
  // start-up with an error box.
  virtual Status ShowStartMessage(AppContext& /*ctx*/) { return {}; }
  // Step 8, blocked ordinary user: chat window without its reload button,
  // tool bar, Start and Install hidden.
  virtual void ShowBlockedState(AppContext& /*ctx*/) {}
  // Step 9: download Modlist_Server.txt and load ServerModList.
  virtual Status LoadServerModList(AppContext& ctx);
  // Step 10: load Modlist_Local.txt, copying the server list when missing.
  virtual Status LoadLocalModList(AppContext& ctx);
  // Step 13: start the server settings fetch thread.
  virtual void StartServerSettingsFetch(AppContext& /*ctx*/) {}
};

// Runs steps 1 to 13. Called once, on the user-interface thread.
StartupOutcome RunStartup(AppContext& ctx, StartupDelegate& delegate);

// Sets DataDir to the roaming application-data folder + "Pallax Modular" and
// SettingsPath beside it.
void SetDefaultDataDir(AppContext& ctx);
// Takes the code page of the data folder's setting (or the locale's) for the
// run's text files, then creates DataDir and its six mirror folders
// (CreateMirrorFolders).
Status PrepareDataDir(AppContext& ctx);

// The lock file in DataDir that one run holds while it works with the folder:
// the windows, "pallax-cli sync" and the pallax-cli commands that change the
// mods, mirror, settings or game folder need it; the others (which read, or
// write only files of their own such as a report) take it when it is free
// and otherwise work beside its holder.
inline constexpr const char* kDataDirLockFileName = "Pallax.lock";
enum DataDirLockErrorCode { kDataDirInUse = 1 };
// Takes the lock into ctx.dataDirLock and then removes what a run that was
// killed left in DataDir (RemoveUnpackLeftovers: staging folders with their
// archives, temporary files) and undoes the mod updates and copies into the
// game it cut off (RecoverInterruptedWork), unless the run before ended clean and no run
// worked without the lock since (kDataDirEndedClean, MarkDataDirShared).
// kDataDirInUse, with a message that says so and nothing removed, when
// another run holds it. The system releases the lock when the process ends,
// however it ends.
Status LockDataDir(AppContext& ctx);

// A run that works in DataDir while another one holds the lock says so in
// this file, which it makes before it writes anything: what it leaves if it
// is killed is looked for by the next run that takes the lock.
inline constexpr const char* kDataDirSharedMarkerName = "Pallax.shared";
void MarkDataDirShared(AppContext& ctx);

// Whether gameDir may be taken for the game's folder: it holds the game's
// executable (WorldOfTanks.exe or WoTLauncher.exe), its mods or res_mods
// folder, its paths.xml or its python.log, or it is empty. Never the home
// folder or a folder above it.
bool LooksLikeGameFolder(const std::filesystem::path& gameDir);

// Checks GameDir. When it is missing: extended log line, message box, settings
// window on its first page, GamePathInvalid set; returns false (the start-up
// ends). A folder that LooksLikeGameFolder refuses is treated the same (with
// its own message and an error line in the log), before anything is created
// in it. Otherwise creates mods/<GameVersionDir> and res_mods/<GameVersionDir>.
bool CheckGameDir(AppContext& ctx);

// Displays a path as the program shows it in messages.
std::string GameDirText(const AppContext& ctx);

}  // namespace pallax
