// Process-wide values, flags and line lists shared by the operations.
//
// Set on the user-interface thread unless an operation says otherwise. Worker
// threads read them while they run; an operation that replaces a list used by
// a worker does so on the user-interface thread in one step.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/line_list.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kProgramTitle = "Pallax - 2.1.7 b";
inline constexpr const char* kApplicationTitle = "Pallax 2";
inline constexpr const char* kBuiltinUpToDateText = "Database is up to date ! (Click here for changes)";

// Indices of MessageTexts.
enum MessageText : int {
  kMsgContentToDownload = 0,
  kMsgSource = 1,
  kMsgDeveloper = 2,
  kMsgUploadDate = 3,
  kMsgUploader = 4,
  kMsgStartCleaning = 5,
  kMsgNothingForCleaning = 6,
  kMsgFinished = 7,
  kMsgXvmNotFound = 8,
  kMsgSelectOption = 9,
  kMsgNotFound = 10,
  kMessageTextCount = 11,
};

std::vector<std::string> DefaultMessageTexts();

// The folders one operation works on, taken together once at its start: a
// game folder saved in the settings window meanwhile does not split the
// operation between two folders.
struct Folders {
  fs::path dataDir;
  fs::path gameDir;
  std::string gameVersionDir;
};

struct SharedState {
  // Values
  fs::path DataDir;        // local data folder (a directory path)
  fs::path SettingsPath;   // DataDir / "Settings.txt"
  fs::path GameDir;        // game installation folder
  std::string GameVersionDir;
  std::string ServerDir;   // working directory on the server
  std::string SelectedMod;
  std::string ModToReset;
  std::string ServerNickName;
  std::string ProfileAdminPassword;
  std::string UpToDateText;
  int XvmFontZoom = 0;

  // Flags
  bool AdminMode = false;
  bool ExtendedLog = false;
  bool ServerProfileLoaded = false;
  bool PasswordCancelled = false;
  bool GamePathInvalid = false;
  bool ServerBlocked = false;
  bool CloseWithChat = false;
  bool LanguagePending = false;
  bool XvmOptionsFetched = false;
  bool CategoryFontDefault = false;
  bool ModListFontDefault = false;
  bool DescriptionFontDefault = false;

  // Install-run flags
  bool ConfigLoadPending = false;
  bool StartGameAfterInstall = false;
  bool CloseAfterInstall = false;
  bool OpenXvmAfterInstall = false;

  // The saved configuration that the next configuration restore copies back:
  // its name as the end of the load shows it (the configuration file's bare
  // name) and its companion folder below DataDir\configs. Set by the loads.
  std::string ConfigName;
  std::string ConfigFolder;

  // Line lists
  std::vector<std::string> MessageTexts = DefaultMessageTexts();
  // The lines of the language file applied last; empty while the interface is
  // English. The XVM settings window reads its captions from them.
  LineList LanguageLines;
  LineList SettingsLines;
  LineList ServerModList;
  LineList LocalModList;
  LineList ServerSettings;
  LineList CategoryList;
  LineList SingleCategories;
  std::vector<std::string> ProfileFields;  // decoded server profile lines

  // Pending selection
  std::vector<std::string> DownloadQueue;
  std::vector<std::string> CopyQueue;
  std::int32_t DownloadSize = 0;

  // The folders now, read under the state's lock; workers take them once per
  // operation. Writers that may run while a worker reads use the setters.
  Folders FoldersNow() const {
    std::lock_guard lock(foldersMu_);
    return Folders{DataDir, GameDir, GameVersionDir};
  }
  void SetGameDir(const fs::path& gameDir) {
    std::lock_guard lock(foldersMu_);
    GameDir = gameDir;
  }
  void SetGameVersionDir(const std::string& version) {
    std::lock_guard lock(foldersMu_);
    GameVersionDir = version;
  }

  // A line of a shared list, or empty when the list is too short.
  static std::string LineOr(const LineList& list, std::size_t index) {
    return index < list.size() ? list[index] : std::string();
  }
  std::string MessageText(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < MessageTexts.size() ? MessageTexts[index] : std::string();
  }
  // Whole megabytes of DownloadSize, rounded toward zero.
  std::int32_t DownloadSizeMb() const { return DownloadSize / 1024 / 1024; }

 private:
  mutable std::mutex foldersMu_;
};

}  // namespace pallax
