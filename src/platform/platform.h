// The only code that knows the operating system.
//
// The program was designed around Windows calls; this layer offers what the
// operations need from them. The Linux implementation treats the game as a
// Windows program that may run under Wine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pallax::platform {

namespace fs = std::filesystem;

// Full paths of the files directly inside folder (or, with recursive, in its
// whole tree) whose names match mask ('*' and '?', letter case ignored).
// Sorted by path so the order is deterministic. A missing folder gives none.
std::vector<fs::path> ListFiles(const fs::path& folder, std::string_view mask, bool recursive = false);
// The names of the files directly inside folder that ListFiles gives, in the
// same order, without making a path for each.
std::vector<std::string> ListFileNames(const fs::path& folder, std::string_view mask);
// Wildcard match of a file name against a mask, ignoring letter case.
bool MatchesMask(std::string_view name, std::string_view mask);

// The user's home folder ($HOME, else the password database's entry).
fs::path HomeFolder();

enum class KnownFolder { RoamingAppData, LocalAppData, UserConfig };
// Linux: RoamingAppData is $XDG_DATA_HOME (default ~/.local/share);
// LocalAppData is $XDG_CACHE_HOME (default ~/.cache); UserConfig is
// $XDG_CONFIG_HOME (default ~/.config), where an installed program finds the
// files it would otherwise find next to itself.
fs::path KnownFolderPath(KnownFolder folder);

// Replaces %NAME% references by the environment's values; unknown names stay as written.
// Names ignore letter case, as on Windows. APPDATA, LOCALAPPDATA, USERPROFILE,
// TEMP and TMP, when the environment lacks them, stand for their Linux
// counterparts (the known folders, home, $TMPDIR or /tmp).
std::string ExpandEnvironment(std::string_view text);

// Deletes a file or a whole folder tree without asking; true on success
// (also when nothing was there). A link is removed itself: its target, and
// what a link inside the tree points to, are never touched.
bool ShellDelete(const fs::path& path);
// The same, with the system's reason when something could not be deleted.
Status RemoveTree(const fs::path& path);

// Size of a file in bytes; -1 when missing or not a regular file.
std::int64_t LocalFileSize(const fs::path& path);

// True when a running process has the executable file name, letter case
// ignored. A Windows program under Wine counts by the name of the .exe in its
// command line.
bool IsProcessRunning(std::string_view executable_name);

// Hands an address or a file to the desktop's default handler ("open").
bool ShellOpen(const std::string& target);
// True for an http:// or https:// address (the only links from data that are opened).
bool IsWebLink(std::string_view text);
// Opens a web page in the system's browser: only an http:// or https://
// address without blanks or control characters; anything else is refused
// (false) without starting a program.
bool OpenWebPage(const std::string& address);
// Whether an embedded browser engine can run with its sandbox here. The
// sandbox refuses to run for the root user, and an environment that switches
// it off (QTWEBENGINE_DISABLE_SANDBOX, --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS) is not used either: the page is then opened in
// the system's browser instead.
bool WebSandboxCanRun();

// Whether the program can be replaced by the server's updater (a Windows
// program that swaps Pallax.exe in its folder). False on Linux, where the
// program is not that executable: a new version is only announced.
bool ProgramReplacesItself();

// Folder of the running program (where default.zcf is looked for first).
fs::path ProgramFolder();
// True when this process may create files in folder (false when it is missing).
bool IsFolderWritable(const fs::path& folder);

// The game's user-settings folder (Wargaming.net/WorldOfTanks under the roaming
// application-data folder). For a game inside a Wine prefix it is the prefix's
// own roaming folder; otherwise the one of KnownFolderPath.
fs::path GameUserSettingsFolder(const fs::path& game_dir);
// The same folder with the one it is found below: the Wine prefix for a game
// inside one, the roaming application-data folder otherwise. The base is
// where the user put things; the folders from it down to `folder` are the
// way that code which must never follow a link (the cleaning) checks.
struct UserSettingsPlace {
  fs::path base;
  fs::path folder;
};
UserSettingsPlace GameUserSettingsPlace(const fs::path& game_dir);

// The folders of the Windows user inside the Wine prefix the game runs in
// (the prefix that holds the game folder, or Steam's Proton prefix for a
// Steam library's game): %APPDATA% and %LOCALAPPDATA% as Windows programs
// started in that prefix see them. The folders need not exist yet. nullopt
// for a game outside any prefix.
struct WineUserFolders {
  fs::path prefix;
  fs::path roaming;
  fs::path local;
};
std::optional<WineUserFolders> GameWineUserFolders(const fs::path& game_dir);

// Which windows count as the game's.
enum class GameSearch {
  AutoDetect,  // a title containing "World of Tanks", else one containing "WoT Client"
  Watch,       // a title containing "WoT Client"
};

// Folder of the running game's program. The first top-level window (from the
// top of the stacking order) whose title (first 255 characters, letter case
// kept) matches gives its process, and the folder is that process's program
// folder (process_scan.h ProgramFolderOf; an empty path when the process
// cannot be queried). Without an X display, or when no window matches, the
// first process running WorldOfTanks.exe is taken (a Windows path in its
// command line mapped through its Wine prefix). nullopt when nothing was found.
std::optional<fs::path> DetectRunningGameFolder(GameSearch search = GameSearch::AutoDetect);

}  // namespace pallax::platform
