// Finding installed copies of the game where Linux players put them: Wine
// prefixes (~/.wine, $WINEPREFIX), Lutris prefixes under ~/Games, Steam
// libraries (the native and the Flatpak Steam, every library their
// libraryfolders.vdf lists) with their Proton prefixes, and Bottles bottles.
//
// The search reads only below its roots, never deeper than a few folders,
// never through a link that leads out of the root it met it in, visits each
// folder once (a link loop ends), skips what it cannot read, and stops at its
// deadline. It changes nothing. Any thread may call it; progress is reported
// on the calling thread.
//
// GameInstallAt tells, for a chosen game folder, in which prefix the game runs
// and, for a Steam library's game, its app id: everything that needs the
// prefix (the game's settings folder, caches, the game start) asks it, so the
// game folder alone (the "Game PATH" of Settings.txt) decides.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pallax::platform {

namespace fs = std::filesystem;

enum class GameInstallKind { WinePrefix, Lutris, SteamProton, Bottles };

// "wine prefix", "Lutris", "Steam/Proton", "Bottles".
const char* GameInstallKindText(GameInstallKind kind);

struct GameInstall {
  fs::path gameDir;  // the folder that holds WorldOfTanks.exe
  GameInstallKind kind = GameInstallKind::WinePrefix;
  fs::path prefix;            // the Wine prefix the game runs in (for Steam: compatdata/<app>/pfx)
  std::string steamAppId;     // a Steam library's game: the app id Steam starts it by
  bool flatpakSteam = false;  // the Steam of that library is the Flatpak one
  bool operator==(const GameInstall&) const = default;
};

// Where the search starts; normally taken from the environment.
struct GameSearchRoots {
  fs::path home;                       // $HOME
  fs::path dataHome;                   // $XDG_DATA_HOME, default ~/.local/share
  std::optional<fs::path> winePrefix;  // $WINEPREFIX when set to an absolute path
};
GameSearchRoots GameSearchRootsFromEnvironment();

struct GameSearchProgress {
  int done = 0;    // places searched so far
  int total = 0;   // places to search
  fs::path place;  // the place searched next (empty at the end)
};

struct GameSearchOptions {
  std::chrono::milliseconds budget{4000};  // the search stops after this long
  // Called before each place and once at the end; returning false stops the search.
  std::function<bool(const GameSearchProgress&)> progress;
};

struct GameSearchResult {
  std::vector<GameInstall> found;  // in the order the places were searched, each folder once
  bool complete = true;            // false when the deadline or the caller stopped the search
};

GameSearchResult FindGameInstalls(const GameSearchRoots& roots, const GameSearchOptions& options = {});
GameSearchResult FindGameInstalls(const GameSearchOptions& options = {});

// How the game in gameDir runs: a game inside a Wine prefix (a drive_c on
// its path) runs in that prefix; a game below a Steam library's
// steamapps/common/<installdir> is that library's app (its appmanifest names
// the folder) and runs in steamapps/compatdata/<app>/pfx. The kind follows
// from where the prefix lies. nullopt for a folder in neither.
std::optional<GameInstall> GameInstallAt(const fs::path& gameDir, const GameSearchRoots& roots);
std::optional<GameInstall> GameInstallAt(const fs::path& gameDir);

}  // namespace pallax::platform
