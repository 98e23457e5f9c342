// The names of the files the program reads from the server's folder
// (ServerDir). Each keeps its name when downloaded into DataDir. A name is
// written here once; code and log lines use these constants.
#pragma once

#include <string>
#include <string_view>

namespace pallax {

inline constexpr const char* kServerModListFile = "Modlist_Server.txt";
inline constexpr const char* kCategoryListFile = "Categorys_Server.txt";
inline constexpr const char* kSingleCategoriesFile = "SC.txt";
inline constexpr const char* kServerSettingsFile = "Setting_Server.txt";
inline constexpr const char* kServerChangeLogFile = "ServerLog.log";
inline constexpr const char* kStartMessageFile = "startmessage.txt";
inline constexpr const char* kStartMessagePictureFile = "startmessage.jpg";
inline constexpr const char* kLanguageListFile = "Langcat.txt";

// The XVM option catalogue: the category names and one option file per
// category, "xvmsettings.txt" for category 1 and "xvmsettings<n>.txt" for
// categories 2 to 6 (kept in DataDir under names of their own, see
// xvm/xvm_options.h). Their pictures have the names the option records give.
inline constexpr const char* kXvmCategoryFile = "xvmcat.txt";
inline constexpr int kXvmCategoryCount = 6;
inline std::string XvmOptionFileName(int category) {
  return category <= 1 ? std::string("xvmsettings.txt") : "xvmsettings" + std::to_string(category) + ".txt";
}

// Per mod, for a valid mod id: the archive "<id>.zip", the pictures
// "<id>-0.jpg" to "<id>-2.jpg" and the information record "<id>.inf".
inline std::string ModArchiveName(const std::string& id) { return id + ".zip"; }
inline std::string ModPictureName(const std::string& id, int index) {
  return id + "-" + std::to_string(index) + ".jpg";
}
inline std::string ModRecordName(const std::string& id) { return id + ".inf"; }

// Per language of the language list, for a plain language name: "<name>.lang".
inline std::string LanguageFileName(const std::string& name) { return name + ".lang"; }

// Whether name is one of the files the server's folder holds for the program
// itself (settings, lists, messages, logs, the XVM catalogue, the updater and
// miner files, support and vote indexes), compared without regard to letter
// case since some servers ignore it. Per-mod and per-language files follow
// their patterns and are not listed here.
bool IsServerIndexName(std::string_view name);

}  // namespace pallax
