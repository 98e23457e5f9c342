// The install run (thread downloadandinstallmods): puts the pending selection
// into the game.
//
//  1. every mod of DownloadQueue: its archive and pictures are downloaded, the
//     archive is extracted into DataDir and the package Files\<id>\ is copied
//     over the game folder;
//  2. every mod of CopyQueue: its package is copied as it is (option choices
//     made in the package stay);
//  3. the game's modsettings.dat follows the server's copy;
//  4. the queues are emptied;
//  5.-9. the closing steps: consistency scan and "Installing finished ! Let's
//     Play", or the configuration restore, the XVM settings window, the game
//     start, closing the main window.
//
// The run holds the main connection for all its transfers. Window changes go
// through InstallHost and ctx.Ui() (ProgressBar1).
//
// Data from the server is checked before it reaches the disk: archives are
// unpacked by UnpackServerArchive (catalogue/archive_unpack.h), so one that
// breaks the mod archive layout, a name rule or a limit, or that is damaged,
// fails the run with DataDir unchanged (and is deleted from ZIP\, so the next
// choice downloads it again); a package whose file list record or files would
// reach outside the game folder is not copied (catalogue/package_copy.h), and
// one whose copy fails (a full disk) leaves the game folder as it was.
// While a package is copied into the game a note in DataDir names its
// targets (GameCopyNote, catalogue/mod_switch.h), so the next start takes a
// copy that was cut off out of the game again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/mirror.h"
#include "catalogue/package_copy.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kInstallingText = "Installing....";
inline constexpr const char* kInstallFinishedText = "Installing finished ! Let's Play";
inline constexpr const char* kModSettingsFileName = "modsettings.dat";
inline constexpr const char* kGameExecutable = "WorldOfTanks.exe";

// What the install run asks of the windows and of the subsystems that act
// after it. Every call has a harmless default; the window front end delivers
// each call to its user-interface thread and waits for it unless it says
// otherwise.
class InstallHost {
 public:
  virtual ~InstallHost() = default;

  // Runs work on the user-interface thread and waits for it (default: at once).
  virtual void RunOnUiThread(const std::function<void()>& work) { work(); }
  // Starts the thread of the run (default: runs work at once).
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> work) { work(); }

  // Status label Label7 and progress bar ProgressBar3 at the top of the main window.
  virtual void SetInstallStatus(const std::string& /*text*/) {}
  virtual void SetInstallProgressMaximum(int /*maximum*/) {}
  virtual void SetInstallProgressPosition(int /*position*/) {}
  // Label5 of the information panel.
  virtual void SetContentLabel(const std::string& /*text*/) {}
  // Files of one package copied into the game so far; may be delivered
  // without waiting.
  virtual void CopyProgress(const std::string& /*id*/, std::size_t /*done*/, std::size_t /*total*/) {}

  // Text of the settings dialog's game folder field; nullopt means GameDir.
  virtual std::optional<fs::path> GameDirField() { return std::nullopt; }

  // Operations of other subsystems, run at the end of the run.
  // The consistency scan scanwotdir (it refreshes the mod list, which enables
  // the main window).
  virtual void StartConsistencyScan() {}
  // Copies the loaded configuration's folders back into the game (saved
  // configurations); an error ends the run.
  virtual Status RestoreLoadedConfiguration() { return {}; }
  // Shows the end of a configuration load.
  virtual void ShowConfigurationLoadEnd() {}
  // Opens the XVM settings window as the menu item "open xvm settings" does.
  virtual void OpenXvmSettings() {}
  // Starts the game client with the shell verb "open" in workingDir.
  virtual void StartGame(const fs::path& /*executable*/, const fs::path& /*workingDir*/) {}
  // Closes the main window 100 ms later on the user-interface thread (Timer1).
  virtual void CloseMainWindowSoon() {}
};

// Button3 "Install Mods". With both queues empty nothing happens and false is
// returned. Otherwise: an empty log line, the main window disabled, ProgressBar3
// at 0 of |DownloadQueue| + |CopyQueue|, Label7 "Installing....", and the run
// started through host.StartWorker("downloadandinstallmods", ...).
bool PressInstallMods(AppContext& ctx, InstallHost& host);

// The whole run on the calling thread. Ok when it reached its end; on a
// failure the queues keep their contents, the main window is enabled,
// "Exception: DownloadandInstall Thread" goes to the extended log, step 9
// (CloseAfterInstall) still runs, and the error is returned.
Status DownloadAndInstallMods(AppContext& ctx, InstallHost& host);
// DownloadAndInstallMods on a new thread.
std::thread StartDownloadAndInstallMods(AppContext& ctx, InstallHost& host);

// ---- pieces of the run ------------------------------------------------------------

// The download of one mod as the run makes it, also used on its own
// (pallax-cli install fetches a mod into the mirror before it applies option
// answers): <id>.zip, then its pictures (the third only after a second), then
// the archive through the one checked unpack (UnpackServerArchive) into
// dataDir. A refused or damaged archive is deleted, so choosing the mod again
// downloads it again. The caller holds conn.
Status FetchModIntoMirror(AppContext& ctx, FtpConnection& conn, const fs::path& dataDir, const ModPaths& paths);

// A mod whose archive is in ZIP\ but whose package is not in Files\ (its
// pictures failed after the archive arrived, or a run was cut off between the
// two): the archive is unpacked again, through the checked unpack (a refused
// or damaged one is deleted, so the next choice downloads it). Ok when the
// package is there or there is no archive. The install run does this for the
// mods of CopyQueue.
Status UnpackArchiveWithoutPackage(AppContext& ctx, const fs::path& dataDir, const ModPaths& paths);

}  // namespace pallax
