/*
 * Works out which files of a mod are shared with other published mods and splits the mod's file
 * list by that. CheckMultiUse reads the other mods' saved histories, adds the shared bare names to
 * its own copy of the list and returns the remaining files as the record. It writes nothing:
 * storing the list and the history is left to SaveMultiUseList and SaveMultiUseHistory, which both
 * end in SaveLines.
 */
#include "admin/multi_use.h"

#include <map>
#include <system_error>

#include "admin/publish_checks.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/line_list.h"
#include "install/mod_options.h"
#include "platform/platform.h"

namespace pallax {

namespace {

bool ContainsFolded(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (EqualsFoldCase(n, name)) return true;
  }
  return false;
}

Status SaveLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return MakeError("Cannot create " + path.parent_path().string() + ": " + ec.message());
  LineList list(lines);
  list.set_encoding(RecordEncodingFor(lines));
  return list.Save(path);
}

}  // namespace

std::vector<std::string> DefaultMultiUseList() { return {"pallaxexample.pyc", "modexamplesetting.txt"}; }

fs::path MultiUseListPath(const fs::path& dataDir) { return dataDir / "Admin" / "deff.txt"; }

fs::path MultiUseHistoryPath(const fs::path& dataDir, const std::string& id) {
  return dataDir / "Admin" / "MultiUse" / (id + ".inf");
}

std::vector<std::string> LoadMultiUseList(const fs::path& dataDir) {
  const fs::path path = MultiUseListPath(dataDir);
  // A missing file and one that fails to load both give the defaults. A file that loads without
  // lines gives an empty list, not the defaults.
  if (!IsFile(path)) return DefaultMultiUseList();
  LineList lines;
  if (!lines.Load(path).ok()) return DefaultMultiUseList();
  return lines.lines();
}

Status SaveMultiUseList(const fs::path& dataDir, const std::vector<std::string>& names) {
  return SaveLines(MultiUseListPath(dataDir), names);
}

std::string MultiUseFoundText(const std::string& bareName) {
  return "!!! UNDEFINED MULTIUSE FOUND !!!\n\nFILE:        " + bareName +
         "       added to MultiUse List!\n\nVERY IMPORTANT: RE-UPLOAD ALL MODS WITH THIS FILE INSIDE!";
}

MultiUseCheck CheckMultiUse(const fs::path& dataDir, const std::string& id, const std::vector<std::string>& files,
                            const std::vector<std::string>& list, bool singleCategory) {
  MultiUseCheck check;
  check.list = list;
  if (!singleCategory) {
    // Folded path -> the mod's own spelling, which names the list entry.
    std::map<std::string, std::string> mine;
    // emplace keeps the first spelling when two paths differ only in letter case.
    for (const auto& f : files) mine.emplace(FoldCase(f), f);
    const fs::path own = MultiUseHistoryPath(dataDir, id);
    for (const fs::path& other : platform::ListFiles(own.parent_path(), "*", true)) {
      // Without this skip, every file the mod had already published would count as shared.
      if (other == own) continue;
      LineList history;
      if (!history.Load(other).ok()) continue;
      for (const auto& line : history) {
        // This own is an iterator into mine and hides the path of the same name outside the loop.
        // Empty history lines never match.
        auto own = line.empty() ? mine.end() : mine.find(FoldCase(line));
        if (own == mine.end()) continue;
        const std::string bare = BareFileName(own->second);
        // Testing the growing list, not the one passed in, adds a name once even when several
        // histories hold it.
        if (bare.empty() || ContainsFolded(check.list, bare)) continue;
        check.list.push_back(bare);
        check.added.push_back(bare);
      }
    }
  }
  for (const auto& f : files) {
    // Runs for single-choice categories too, and only after the search above, so that new names
    // count. The match is by bare name: "a.txt" on the list leaves out both x\a.txt and y\a.txt.
    if (!ContainsFolded(check.list, BareFileName(f))) check.record.push_back(f);
  }
  return check;
}

Status SaveMultiUseHistory(const fs::path& dataDir, const std::string& id, const std::vector<std::string>& files) {
  return SaveLines(MultiUseHistoryPath(dataDir, id), files);
}

}  // namespace pallax
