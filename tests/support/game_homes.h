// Home folders with the game installed where Linux players install it, built
// by tests: Wine prefixes, Lutris prefixes, Steam libraries with their
// manifests and Proton prefixes, Bottles bottles. HomeEnvironment points HOME,
// XDG_DATA_HOME and WINEPREFIX at such a home for the life of the object.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pallax::test {

// Sets (or, with nullopt, removes) an environment variable until destroyed.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// HOME=home, XDG_DATA_HOME=home/.local/share, WINEPREFIX as given (unset by default).
class HomeEnvironment {
 public:
  explicit HomeEnvironment(const std::filesystem::path& home, std::optional<std::string> winePrefix = std::nullopt);

 private:
  ScopedVariable home_, data_, prefix_;
};

// A Wine prefix at prefix (registry file, drive_c/users/Public) with the game
// in prefix/<gameBelowPrefix>; returns the game folder.
std::filesystem::path MakePrefixGame(const std::filesystem::path& prefix,
                                     const std::string& gameBelowPrefix = "drive_c/Games/World_of_Tanks");

// A game in a Steam library: steamapps/appmanifest_<appId>.acf naming
// installDir, steamapps/common/<installDir>/WorldOfTanks.exe; returns the game folder.
std::filesystem::path MakeSteamGame(const std::filesystem::path& library, const std::string& appId,
                                    const std::string& installDir = "World of Tanks");

// steamRoot/steamapps/libraryfolders.vdf listing libraries (with an app each, as Steam writes it).
void WriteLibraryFolders(const std::filesystem::path& steamRoot, const std::vector<std::filesystem::path>& libraries);

}  // namespace pallax::test
