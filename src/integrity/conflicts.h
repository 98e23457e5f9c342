// Conflicts: game files that more than one installed or pending mod writes,
// found from the mods' file list records without regard to letter case (the
// game's folders do not tell "Gui" from "gui"), each with the mod that wins.
//
// The winner: among pending mods, the one the install run copies last
// (DownloadQueue first, then CopyQueue, each in order); with none pending, the
// installed mod whose package file has the contents the game file has now
// (several: their packages are identical; none: the file was changed since).
//
// Reads the game folder and DataDir (the verify index keeps the digests).
// Any thread; the caller passes a snapshot of the folders and queues.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

struct Conflict {
  std::string rel;                // as the first mod's record writes it
  std::vector<std::string> mods;  // installed mods in id order, then pending mods in install order
  std::string winner;             // empty when no mod's file is in the game
  std::string reason;             // why the winner wins, or why there is none
};

struct ConflictRequest {
  fs::path dataDir;
  fs::path gameDir;
  std::vector<std::string> pending;  // DownloadQueue then CopyQueue
};

// Fails only when there is no game folder.
Result<std::vector<Conflict>> FindConflicts(const ConflictRequest& request);

// One line: "<rel>: <mod>, <mod> -> <winner> (<reason>)".
std::string ConflictLine(const Conflict& conflict);

// Checking mod id would overwrite files of these installed mods (those with an
// installed marker): for each, its id and how many of its files id's record
// also lists, in marker order. Empty when id's record is not in DataDir yet (a
// mod never downloaded). Reads only records, so the check handling can ask it
// on the user-interface thread.
struct OverwrittenMod {
  std::string id;
  std::size_t files = 0;
};
std::vector<OverwrittenMod> ModsOverwrittenBy(const fs::path& dataDir, const std::string& id);

// The warning shown when mod id is checked, "" when it overwrites nothing:
//   "<name> overwrites 3 files of the installed mod <name>" (one line per mod).
// Names come from the mod list lines (field 0), the id where a mod has none.
std::string OverwriteWarning(const fs::path& dataDir, const std::string& id, const std::vector<std::string>& modList);

}  // namespace pallax
