// Verify: whether the installed mods' files in the game folder are still the
// files of their packages.
//
// For each installed mod (see ModsToVerify), every line of its
// file list record INF_FILES\<id>.inf (the marker, a copy of it, when the
// record is gone) names a file below the game folder. That file is compared
// with the same path in the mod's package DataDir\Files\<id>\, which holds
// the options the player chose:
//   - missing: the game file does not exist;
//   - changed: the sizes differ, or, with equal sizes, the SHA-256 digests;
//   - not in package: the record names a file the package no longer has
//     (the package is damaged; repair fetches the archive again);
//   - package missing: there is no Files\<id>\ at all;
//   - refused: a record line that would leave the game folder or the package
//     (never read);
//   - not installed: an id asked for that has no installed marker;
//   - unreadable: a record or file that exists but cannot be read.
// Paths are found without regard to letter case, as the game does. Digests
// are kept in the verify index (integrity/verify_index.h), so only files whose
// size or time stamp changed since the last verify are read.
//
// Reads the game folder and DataDir; writes only DataDir\VerifyIndex.txt. Any
// thread; the caller passes the folders it snapshotted.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

enum class FindingKind { Missing, Changed, NotInPackage, PackageMissing, Refused, NotInstalled, Unreadable };

struct Finding {
  std::string id;
  FindingKind kind = FindingKind::Missing;
  std::string rel;     // the record line ("" for the whole mod)
  std::string detail;  // e.g. "size 12, package 14"
  bool config = false; // below res_mods\configs\ or mods\configs\ (see IsConfigPath)
};

struct VerifyReport {
  std::vector<std::string> mods;  // the mods verified, in order
  std::size_t files = 0;          // record lines compared
  std::size_t hashed = 0;         // files read for their digest (the rest came from the index)
  std::vector<Finding> findings;
  // Why the verify index could not be saved ("" when it was): the findings
  // hold all the same, the next verify only reads more.
  std::string indexError;
  bool clean() const { return findings.empty(); }
};

struct VerifyRequest {
  fs::path dataDir;
  fs::path gameDir;
  std::vector<std::string> ids;  // empty: every installed mod
  // After every mod: (mods done, mods in all). Called on the verifying thread.
  std::function<void(std::size_t, std::size_t)> progress;
};

// Fails only when there is no game folder; what is wrong with the mods is in
// the findings.
Result<VerifyReport> VerifyInstalledMods(const VerifyRequest& request);

// Whether a game-relative path lies below res_mods\configs\ or mods\configs\ .
// (letter case and separators do not matter): files players and the XVM
// editor change on purpose.
bool IsConfigPath(std::string_view rel);

// A record path as the game compares paths: backslashes, ASCII letters in
// lower case.
std::string FoldedGamePath(std::string_view rel);

// "missing", "changed", "not in package", "package missing", "refused", "not installed", "unreadable".
const char* FindingKindText(FindingKind kind);
// One line for a finding: "<id>: <kind>: <rel> (<detail>)", the parts that are empty left out.
std::string FindingLine(const Finding& finding);

// The mods a verify of every installed mod looks at, in ascending id order:
// those with an installed marker, and those whose marker the consistency scan
// took away because a file went missing: a file list record with at least one
// file present in the game folder that no other mod's record lists (so a file
// another mod wrote does not make a mod count as installed).
std::vector<std::string> ModsToVerify(const fs::path& dataDir, const fs::path& gameDir);

// The file list record of an installed mod: INF_FILES\<id>.inf, else its
// marker INF_ACTIVE\<id>.inf; duplicate lines (without regard to case) and
// empty ones left out. Fails when neither can be read.
Result<std::vector<std::string>> InstalledRecord(const fs::path& dataDir, const std::string& id);

}  // namespace pallax
