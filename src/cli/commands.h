// The commands of pallax-cli.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_front_end.h"

namespace pallax::cli {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

struct GlobalOptions {
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::filesystem::path> profile;
  Answer answer = Answer::Ask;
};

// Why a path given for a file to read cannot be one: something that is not a
// regular file (a folder, a named pipe, a device) is there, and reading it
// would fail or wait for ever. nullopt when a regular file or nothing is there.
std::optional<std::string> NotARegularFile(const std::filesystem::path& path);

int CommandStatus(const GlobalOptions& options);
int CommandSync(const GlobalOptions& options);
int CommandList(const GlobalOptions& options, const std::optional<std::string>& category, bool installedOnly,
                const std::string& format);
int CommandInstall(const GlobalOptions& options, const std::vector<std::string>& ids,
                   const std::map<std::string, OptionAnswers>& answers);
int CommandRemove(const GlobalOptions& options, const std::vector<std::string>& ids);
int CommandReset(const GlobalOptions& options, const std::string& id);
int CommandScan(const GlobalOptions& options);
// "Download ALL preview pictures now" for the mod list of the last sync.
int CommandPictures(const GlobalOptions& options);
// "Save to File" to file.
int CommandConfigSave(const GlobalOptions& options, const std::filesystem::path& file);
// "Load from File" with file; without one, "Load last used config".
int CommandConfigLoad(const GlobalOptions& options, const std::optional<std::filesystem::path>& file);
int CommandClean(const GlobalOptions& options);
int CommandStartGame(const GlobalOptions& options, bool updater);
// Searches the places Linux players install the game in; prints one line per
// folder found ("N<TAB>kind<TAB>folder"), with use the N-th (from 1) becomes
// the game folder in Settings.txt.
int CommandDetect(const GlobalOptions& options, std::optional<int> use);
// Prints the settings' game folder, yes/no options and language; with
// changes (option key, value) sets those options as the settings dialog's
// save does.
// codePage: a new code page setting (an inner none: the locale decides).
int CommandSettings(const GlobalOptions& options, const std::vector<std::pair<std::string, bool>>& changes,
                    const std::optional<std::optional<int>>& codePage = std::nullopt);

// One "CATEGORY:OPTION=CHOICE" of "xvm set", each counted from 1 as the XVM
// settings window shows them.
struct XvmSetting {
  int category = 0;
  int option = 0;
  int choice = 0;
};
// "xvm list" (no settings) or "xvm set" with the settings.
int CommandXvm(const GlobalOptions& options, const std::vector<XvmSetting>& settings, bool set);

}  // namespace pallax::cli
