// Game launch and repair: "Start Game" (Button1, test11) starts the game
// client, "Start Game Updater" (dsffsdfdsfsd1) its launcher.
//
// Before the start the faulty res\scripts\client\gui\mods\mod__.pyc is
// removed, the XVM configuration backup is put back, and a pending selection
// may be installed first ("    Install first Mods?    "). The program is
// started through MaintenanceHost::StartProgram: on Linux "wine" with the
// executable, in the game folder, with WINEPREFIX of the prefix that holds it;
// a Steam library's game through "steam -applaunch <app>"
// (platform::GameProgramStart).
// Only a game that was started leads to the last used configuration being
// saved, whose worker then closes the main window. With "Install first
// Mods?" answered Yes that happens after the install run has started the game.
//
// Runs on the user-interface thread (the snapshot on its own worker); a game
// that was not started is logged ("ERROR: Game not started: ...") and the
// program stays open.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "maintenance/maintenance_host.h"
#include "session/app_context.h"

namespace pallax {

inline constexpr const char* kGameClientExecutable = "WorldOfTanks.exe";
inline constexpr const char* kGameLauncherExecutable = "WoTLauncher.exe";
inline constexpr const char* kModPycRepairPath = "res\\scripts\\client\\gui\\mods\\mod__.pyc";
inline constexpr const char* kTextInstallFirst = "    Install first Mods?    ";
inline constexpr const char* kTextNoWine =
    "Wine was not found: the game needs the program \"wine\" on the PATH to start.";
inline constexpr const char* kTextNoSteam =
    "Steam was not found: the game is a Steam install and starts through the program \"steam\" on the PATH.";
inline constexpr const char* kTextNoFlatpak =
    "Flatpak was not found: the game is an install of the Flatpak Steam and starts through the program "
    "\"flatpak\" on the PATH.";

enum class GameTarget { Client, Launcher };

enum GameLaunchError {
  kGameExecutableMissing = 1,  // GameDir\<T> is not there
  kGameNoWine,                 // no "wine" (or, for a Steam install, "steam" or "flatpak") on PATH
  kGameSpawnFailed,            // the system refused to start it
  kGameEndedEarly,             // it failed within the watch window (wine's message in the error)
};

// The game's standard error of the last start, in DataDir.
inline constexpr const char* kGameStartLogName = "GameStart.log";
inline constexpr const char* kTextGameEndedAtOnce = "The game did not start: ";

// The message for a missing executable: "Game Application not found (" or
// "WoTLauncher Application not found (", GameDir, "\WorldOfTanks.exe)" or
// "\WoTLauncher.exe)", two line breaks and "Wrong Game Path?".
std::string GameNotFoundText(GameTarget target, const std::filesystem::path& gameDir);

// How a start command ended.
enum class GameStart {
  Started,           // the program runs; the last used configuration is being saved
  InstallingFirst,   // "Install first Mods?" was answered Yes: the install run starts the client
  NotStarted,        // logged and told; the program stays open
};

// "Start Game" / "Start Game Updater".
GameStart StartGame(AppContext& ctx, MaintenanceHost& host, GameTarget target);

// The start of the client at the end of an install run (StartGameAfterInstall):
// the program start and, when it started, the last used configuration, taken
// once the consistency scan the run started has ended. Called on the run's
// thread.
Status StartGameAfterInstallRun(AppContext& ctx, MaintenanceHost& host, const std::filesystem::path& gameDir);

// Starts GameDir\<executable> through host.StartProgram, watched for
// host.GameStartWatchMilliseconds() with its standard error in
// DataDir\GameStart.log; failures are logged and told (a missing "wine",
// "steam" or "flatpak" in plain words; a program that failed at once with
// the end of what it wrote).
Status StartGameProgram(AppContext& ctx, MaintenanceHost& host, const std::filesystem::path& gameDir,
                        const char* executable);

// Deletes GameDir\res\scripts\client\gui\mods\mod__.pyc when it exists and
// logs "INFO: Repair WoT res"; a failure is ignored.
void RepairGameRes(AppContext& ctx, const std::filesystem::path& gameDir);

}  // namespace pallax
