/*
 * Inverts the mods' file records to find game files with several writers, decides whose copy wins,
 * and words the result for display. FindConflicts splits the request into installed and pending
 * ids, FilesByWriter turns their records into a map from folded path to writers, and an entry with
 * two or more writers becomes a Conflict. A pending writer settles the winner by order alone;
 * otherwise digests of the game file and the packages decide. ModsOverwrittenBy takes a shorter
 * path that compares records without hashing, and OverwriteWarning turns its result into text.
 */
#include "integrity/conflicts.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "catalogue/mirror.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "catalogue/fields.h"
#include "install/saved_config.h"
#include "integrity/verify.h"
#include "integrity/verify_index.h"

namespace pallax {

namespace {


// When installedCount equals mods.size(), no pending mod writes the file; when it is smaller, the
// last entry of mods is a pending one.
struct Writers {
  std::string rel;
  std::vector<std::string> mods;
  std::size_t installedCount = 0;  // the first ones in mods
};

// Every file the mods write, folded, with its writers in the given order.
std::map<std::string, Writers> FilesByWriter(const fs::path& dataDir, const std::vector<std::string>& installed,
                                             const std::vector<std::string>& pending) {
  std::map<std::string, Writers> files;
  // Installed ids must be added before pending ones, or installedCount would no longer mark the
  // front part of mods. A mod whose record cannot be read is passed over and takes part in no
  // conflict.
  auto add = [&](const std::string& id, bool isInstalled) {
    auto record = InstalledRecord(dataDir, id);
    if (!record.ok()) return;
    for (const std::string& rel : record.value()) {
      // Records that write Gui/a.xml and gui\a.xml meet under the one key gui\a.xml.
      Writers& w = files[FoldedGamePath(rel)];
      if (w.rel.empty()) w.rel = rel;
      if (std::find(w.mods.begin(), w.mods.end(), id) != w.mods.end()) continue;
      w.mods.push_back(id);
      if (isInstalled) ++w.installedCount;
    }
  };
  for (const std::string& id : installed) add(id, true);
  for (const std::string& id : pending) {
    // A pending mod that is installed already is copied again: it counts as pending.
    add(id, false);
  }
  return files;
}

}  // namespace

Result<std::vector<Conflict>> FindConflicts(const ConflictRequest& request) {
  std::error_code ec;
  if (request.gameDir.empty() || !fs::is_directory(request.gameDir, ec)) {
    return MakeError("No game folder: " + PathText(request.gameDir));
  }
  std::vector<std::string> installed;
  for (const std::string& id : ModsToVerify(request.dataDir, request.gameDir)) {
    // A mod that is both installed and pending is left out here, so that it takes its place in the
    // install order instead.
    if (std::find(request.pending.begin(), request.pending.end(), id) == request.pending.end()) installed.push_back(id);
  }
  std::vector<std::string> pending;
  for (const std::string& id : request.pending) {
    if (IsValidModId(id) && std::find(pending.begin(), pending.end(), id) == pending.end()) pending.push_back(id);
  }
  const std::map<std::string, Writers> files = FilesByWriter(request.dataDir, installed, pending);

  const std::int64_t startNs = FileClockNowNs();
  VerifyIndex index = VerifyIndex::Load(request.dataDir);
  std::vector<Conflict> conflicts;
  for (const auto& [folded, w] : files) {
    if (w.mods.size() < 2) continue;
    Conflict c{w.rel, w.mods, "", ""};
    // With installed mods 3 and 8 and pending mod 5, mods is {3, 8, 5} and installedCount is 2, so
    // 5 wins. The present game file does not matter, since the pending copy will replace it.
    if (w.installedCount < w.mods.size()) {
      c.winner = w.mods.back();
      c.reason = "installed last";
      conflicts.push_back(std::move(c));
      continue;
    }
    auto game = JoinUnderRootNoCase(request.gameDir, w.rel);
    if (!game.ok() || !IsFile(*game)) {
      c.reason = "the file is not in the game folder";
      conflicts.push_back(std::move(c));
      continue;
    }
    // Digested once per conflict, before the loop, because each writer's package file is compared
    // with this same value.
    auto gameDigest = index.Digest(*game, startNs);
    std::vector<std::string> matching;
    for (const std::string& id : w.mods) {
      auto paths = MirrorPathsFor(request.dataDir, id);
      if (!paths.ok() || !gameDigest.ok()) continue;
      auto source = JoinUnderRootNoCase(paths->package, w.rel);
      if (!source.ok() || !IsFile(*source)) continue;
      auto digest = index.Digest(*source, startNs);
      if (digest.ok() && digest.value() == gameDigest.value()) matching.push_back(id);
    }
    if (matching.empty()) {
      c.reason = "the game file matches no package: changed since";
    } else if (matching.size() == 1) {
      c.winner = matching.front();
      c.reason = "its package matches the game file";
    } else {
      // The matching files all have the game file's digest, so the choice between them changes
      // nothing in the game; the last in the order of mods is named.
      c.winner = matching.back();
      c.reason = "the packages of";
      for (std::size_t k = 0; k < matching.size(); ++k) c.reason += (k ? ", " : " ") + matching[k];
      c.reason += " are identical";
    }
    conflicts.push_back(std::move(c));
  }
  // The index is a cache: a failed save costs hashing again next time.
  (void)index.Save(request.dataDir, true);
  return conflicts;
}

// For rel a.xml, mods 12 and 15 and winner 15 this gives "a.xml: 12, 15 -> 15 (installed last)".
std::string ConflictLine(const Conflict& conflict) {
  std::string line = conflict.rel + ":";
  for (std::size_t k = 0; k < conflict.mods.size(); ++k) line += (k ? ", " : " ") + conflict.mods[k];
  line += " -> " + (conflict.winner.empty() ? std::string("no winner") : conflict.winner);
  if (!conflict.reason.empty()) line += " (" + conflict.reason + ")";
  return line;
}

std::vector<OverwrittenMod> ModsOverwrittenBy(const fs::path& dataDir, const std::string& id) {
  std::vector<OverwrittenMod> result;
  auto paths = MirrorPathsFor(dataDir, id);
  // InstalledRecord would fall back to the marker when the file list is gone, so the list itself
  // is required first.
  if (!paths.ok() || !IsFile(paths->infFiles)) return result;
  auto mine = InstalledRecord(dataDir, id);
  if (!mine.ok()) return result;
  std::set<std::string> files;
  for (const std::string& rel : mine.value()) files.insert(FoldedGamePath(rel));
  for (const std::string& other : InstalledModIds(dataDir)) {
    if (other == id) continue;
    auto record = InstalledRecord(dataDir, other);
    if (!record.ok()) continue;
    std::size_t shared = 0;
    // contains adds 0 or 1, and InstalledRecord has removed repeated lines, so shared counts
    // distinct files. If id lists a, b and c and the other mod lists B, c and d, shared becomes 2.
    for (const std::string& rel : record.value()) shared += files.contains(FoldedGamePath(rel));
    if (shared > 0) result.push_back({other, shared});
  }
  return result;
}

std::string OverwriteWarning(const fs::path& dataDir, const std::string& id, const std::vector<std::string>& modList) {
  auto nameOf = [&](const std::string& modId) {
    for (const std::string& line : modList) {
      auto mod = ParseModLine(line);
      if (mod && mod->id == modId) return mod->name;
    }
    return modId;
  };
  std::string text;
  for (const OverwrittenMod& other : ModsOverwrittenBy(dataDir, id)) {
    if (!text.empty()) text += "\n";
    text += nameOf(id) + " overwrites " + std::to_string(other.files) + (other.files == 1 ? " file" : " files") +
            " of the installed mod " + nameOf(other.id);
  }
  return text;
}

}  // namespace pallax
