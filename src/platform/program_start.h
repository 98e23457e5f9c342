// Starting outside programs: the one way the program runs another program
// (the game client or its launcher under Wine). Any thread may call these.
//
// A program is started detached: in a session of its own, with its standard
// streams on /dev/null, in a given working folder, without a shell (the
// arguments reach the program exactly as given). Nothing is left behind when
// the start fails. A started program is never waited for by the caller; a
// thread of this layer collects its exit status so no finished process stays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace pallax::platform {

namespace fs = std::filesystem;

enum ProgramStartError {
  kProgramNotFound = 1,   // no such program on PATH (or at the given path)
  kProgramNoFolder,       // the working folder is missing
  kProgramSpawnFailed,    // the system refused to start it
  kProgramEndedEarly,     // it ended with a failure within the watch window
};

struct ProgramStart {
  std::string program;             // a name looked up on PATH, or a path with a '/'
  std::vector<std::string> args;   // arguments after the program's name
  fs::path workingDir;             // empty: this process's working folder
  // Variables set for the program on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // With a watch window above zero the start is watched for that long: a
  // program that ends within it with a non-zero exit status (or by a signal)
  // fails the start with kProgramEndedEarly, the end of its error output in
  // the message. The start returns as soon as the program has ended, and at
  // the end of the window while it runs on.
  int watchMilliseconds = 0;
  // When set, the program's standard error goes to this file (replaced at
  // each start) instead of /dev/null.
  fs::path errorOutput;
  bool operator==(const ProgramStart&) const = default;
};

// The executable a program name stands for: a name with a '/' is taken as
// it is, any other is looked up in the folders of PATH in order. nullopt when
// there is no executable regular file.
std::optional<fs::path> FindProgram(const std::string& program);

// Starts the program detached. Fails with kProgramNotFound, kProgramNoFolder
// or kProgramSpawnFailed (the error's message says why).
Status StartDetached(const ProgramStart& start);

// The Wine prefix that holds path: the folder above an ancestor named
// drive_c (letter case ignored), preferring one that holds the registry files.
// nullopt for a path outside any prefix.
std::optional<fs::path> WinePrefixHolding(const fs::path& path);

// How a Windows program inside the game folder is started: "wine" with the
// program's path, working folder gameDir, and WINEPREFIX set to the prefix
// that holds gameDir when there is one.
ProgramStart WindowsProgramStart(const fs::path& executable, const fs::path& gameDir);

// How a downloaded Windows program is started: "wine" with the program's
// path, working folder the program's own folder, and WINEPREFIX set to the
// Wine prefix of the game in gameDir (GameWineUserFolders), so that what it
// installs lands beside the game's own files. nullopt when the game runs in
// no prefix: such a program is then not started at all (never in a default
// prefix, never with raised rights).
std::optional<ProgramStart> DownloadedProgramStart(const fs::path& executable, const fs::path& gameDir);

// How the game's executable in gameDir is started: a Steam library's game
// (game_search.h GameInstallAt gives its app id) through Steam's own launch,
// "steam -applaunch <app>" ("flatpak run com.valvesoftware.Steam -applaunch
// <app>" for the Flatpak Steam), so that Steam runs it in its Proton prefix;
// any other as WindowsProgramStart, in the prefix that holds it.
ProgramStart GameProgramStart(const fs::path& executable, const fs::path& gameDir);

}  // namespace pallax::platform
