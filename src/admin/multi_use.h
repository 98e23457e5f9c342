// Multi-use files: files that several mods install (a shared library, a
// common settings file). Removing one mod must not delete them, so a mod's
// file list record leaves them out.
//
//  - The multi-use list DataDir\Admin\deff.txt ("Memo1" of "Mods Management"):
//    one bare file name a line. Before the file exists the list is
//    "pallaxexample.pyc" and "modexamplesetting.txt".
//  - The history DataDir\Admin\MultiUse\<id>.inf: every file of mod <id> as it
//    was last published (paths below the game folder). It is replaced only
//    after the mod was published successfully, so a failed upload never
//    loses the record of what the published version holds.
//
// The check: a file of the mod being published that another mod's history
// also holds (paths compared as Windows compares them, ignoring letter case)
// is shared; its bare name joins the list when missing. The mod's own
// history is left out of the comparison. Mods of a single-choice category
// skip the check (only one of them is installed at a time).
//
// Any thread; the files are local.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

std::vector<std::string> DefaultMultiUseList();
fs::path MultiUseListPath(const fs::path& dataDir);
fs::path MultiUseHistoryPath(const fs::path& dataDir, const std::string& id);

// deff.txt's lines; the defaults when it does not exist.
std::vector<std::string> LoadMultiUseList(const fs::path& dataDir);
Status SaveMultiUseList(const fs::path& dataDir, const std::vector<std::string>& names);

// The message shown for a name the check added.
std::string MultiUseFoundText(const std::string& bareName);

struct MultiUseCheck {
  std::vector<std::string> added;  // bare names the check added, in order
  std::vector<std::string> list;   // the multi-use list afterwards
  std::vector<std::string> record; // files: the mod's files without the multi-use ones
};

// files: the mod's files (paths below the game folder, '\' separated).
// singleCategory: the mod's category is a single-choice category.
MultiUseCheck CheckMultiUse(const fs::path& dataDir, const std::string& id, const std::vector<std::string>& files,
                            const std::vector<std::string>& list, bool singleCategory);

// Replaces the mod's history with files (after a successful upload).
Status SaveMultiUseHistory(const fs::path& dataDir, const std::string& id, const std::vector<std::string>& files);

}  // namespace pallax
