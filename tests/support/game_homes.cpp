/*
 * Builds just enough of a Wine prefix or Steam library on disk for a test to find a game in it,
 * and swaps environment variables for the life of an object. The game executables are short
 * placeholder texts, not programs.
 */
#include "support/game_homes.h"

#include <stdlib.h>

#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

ScopedVariable::ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change, since setenv may invalidate the pointer from getenv. An empty old_
  // means the variable was unset, which differs from set to "".
  if (const char* old = getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedVariable::~ScopedVariable() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Each member restores its own variable when the object is destroyed.
HomeEnvironment::HomeEnvironment(const fs::path& home, std::optional<std::string> winePrefix)
    : home_("HOME", home.string()),
      data_("XDG_DATA_HOME", (home / ".local" / "share").string()),
      prefix_("WINEPREFIX", std::move(winePrefix)) {}

fs::path MakePrefixGame(const fs::path& prefix, const std::string& gameBelowPrefix) {
  WriteFileBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n");
  fs::create_directories(prefix / "drive_c" / "users" / "Public");
  fs::create_directories(prefix / "drive_c" / "windows" / "system32");
  const fs::path game = prefix / gameBelowPrefix;
  WriteFileBytes(game / "WorldOfTanks.exe", "MZ client");
  return game;
}

// The manifest's installdir and the folder under common come from the same installDir, so the
// manifest leads to the returned folder.
fs::path MakeSteamGame(const fs::path& library, const std::string& appId, const std::string& installDir) {
  WriteFileBytes(library / "steamapps" / ("appmanifest_" + appId + ".acf"), "\"AppState\"\n{\n\t\"appid\"\t\t\"" +
                                                                                appId +
                                                                                "\"\n\t\"name\"\t\t\"World of Tanks\"\n"
                                                                                "\t\"installdir\"\t\t\"" +
                                                                                installDir + "\"\n}\n");
  const fs::path game = library / "steamapps" / "common" / installDir;
  WriteFileBytes(game / "WorldOfTanks.exe", "MZ client");
  return game;
}

void WriteLibraryFolders(const fs::path& steamRoot, const std::vector<fs::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  // Entries are keyed by position: two libraries become "0" and "1", each with its path and one
  // app entry.
  for (std::size_t k = 0; k < libraries.size(); ++k) {
    text += "\t\"" + std::to_string(k) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[k].string() +
            "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n";
  }
  text += "}\n";
  WriteFileBytes(steamRoot / "steamapps" / "libraryfolders.vdf", text);
}

}  // namespace pallax::test
