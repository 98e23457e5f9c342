// The local mirror in DataDir: where each per-mod file lives, the canonical
// name of the local mod list, and tree copies that stay inside their root.
//
// Every path built from catalogue data (a mod id, a line of a file list
// record) is made here through JoinUnderRoot; an id that is not a decimal
// number never becomes a path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/log.h"
#include "core/paths.h"
#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

// The mirror files of one mod.
struct ModPaths {
  std::string id;
  fs::path zip;          // ZIP\<id>.zip
  fs::path pictures[3];  // IMG\<id>-0.jpg .. IMG\<id>-2.jpg
  fs::path infInfo;      // INF_INFO\<id>.inf   description record
  fs::path infFiles;     // INF_FILES\<id>.inf  file list record
  fs::path infActive;    // INF_ACTIVE\<id>.inf installed marker
  fs::path package;      // Files\<id>           extracted mod files
  fs::path opt;          // Files\<id>.opt
  fs::path opt2;         // Files\<id>.opt2
};

// Creates dataDir and its mirror folders (IMG, Files, ZIP, INF_INFO,
// INF_FILES, INF_ACTIVE) where missing; the first failure ends it.
Status CreateMirrorFolders(const fs::path& dataDir);

// Fails for an id that is not a decimal number, or when a mirror folder
// leads outside DataDir through a link.
Result<ModPaths> MirrorPathsFor(const fs::path& dataDir, std::string_view id);
// The same through a joiner on DataDir (Spelling::kExact) that an operation
// keeps for all its mods: the mirror folders are checked once, and per mod
// only its own names.
Result<ModPaths> MirrorPathsFor(PathJoiner& dataDir, std::string_view id);

// The log line for a refused id: "ERROR: Mod id refused: " + id.
void LogRefusedId(Log& log, std::string_view id);
// The log line for a refused path from data: "ERROR: Path refused: " + rel + " (" + reason + ")".
void LogRefusedPath(Log& log, std::string_view rel, const Error& why);

// The local mod list. Local file names are not case-sensitive, so
// "Modlist_Local.txt" and "Modlist_LOCAL.txt" are one file: an existing file
// whose name matches without regard to case is used (the exact canonical
// spelling first); otherwise DataDir + "Modlist_Local.txt".
inline constexpr const char* kLocalModListName = "Modlist_Local.txt";
fs::path LocalModListPath(const fs::path& dataDir);

// Copies every regular file below source into root + destRel, keeping the
// relative layout, creating folders and replacing files. Each target is made
// with JoinUnderRoot (JoinUnderRootNoCase with noCase, for the game folder).
// Links inside source and the program's temporary files (IsTemporaryFileName)
// are not copied. Stops at the first failure.
Status CopyTreeUnderRoot(const fs::path& source, const fs::path& root, std::string_view destRel, bool noCase);

// Deletes a file when it exists; a missing file is no error.
Status DeleteFileIfExists(const fs::path& path);

}  // namespace pallax
