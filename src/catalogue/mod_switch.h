// Putting a new version of a mod in the place of the old one, in the mirror
// and, for an installed mod, in the game, so that a failure or a killed
// process at any moment leaves one whole version: the old one until the new
// one is complete.
//
// A switch works in a folder of its own, DataDir\.pallax-switch-<id>\. Its
// journal (journal.txt, replaced in one rename at each step) names the mirror
// files the switch replaces, the game folder, the game files the new version
// writes and the step reached; old\ holds the old version's mirror files,
// each moved there in one rename. The steps:
//
//  1. moving: the old installed marker is kept aside; the old version's files
//     leave the game (the caller's reset, which reads the old records in
//     their places); then the old mirror files leave;
//  2. placing: the staged archive is promoted, the downloaded archive and the
//     pictures take their places, and the new package is copied into the game;
//  3. the journal is deleted, then the folder with the old files.
//
// A switch that fails is rolled back at once: the new files leave the mirror,
// the old ones return, the game files the new version added are deleted and
// the old package is copied into the game again. The next start rolls back a
// switch that a killed process cut off (RecoverInterruptedWork), and clears
// up after a package copy into the game that was cut off (GameCopyNote).
//
// Runs on the thread of the operation that owns DataDir (the update, the
// install run); recovery runs at start-up, before anything else uses DataDir.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "catalogue/mirror.h"
#include "catalogue/package_copy.h"
#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

class DeferredRemoval;

// Prefix of a switch's folder in DataDir; the id follows.
inline constexpr const char* kSwitchFolderPrefix = ".pallax-switch-";
// Prefix of a package copy's note in DataDir; the id and ".txt" follow.
inline constexpr const char* kCopyNotePrefix = ".pallax-copy-";

enum ModSwitchErrorCode {
  kSwitchRolledBack = 1,  // failed; the old version is whole again
  kSwitchPending,         // failed and could not be rolled back: the next start tries again
};

// The new version, ready: its archive checked and staged, the downloaded
// archive and the pictures in temporary files inside DataDir.
struct NewModVersion {
  StagedArchive archive;
  fs::path archiveHeld;                                 // becomes ZIP\<id>.zip
  std::vector<std::pair<fs::path, fs::path>> pictures;  // (held file, its place in IMG\)
};

struct ModSwitchGame {
  // Empty: the mod is not in the game, only the mirror changes.
  fs::path gameDir;
  // Takes the old version's files out of the game; the old file list record
  // is still in its place when it is called.
  std::function<Status()> resetOld;
  // After every file copied into the game: (done, total).
  std::function<void(std::size_t, std::size_t)> progress;
};

// Switches the mod of paths to next (see above). With later, the old files
// are deleted there. An error says why, with kSwitchRolledBack when the old
// version is whole again, kSwitchPending when not (the journal stays for the
// next start); a switch of this mod that is still pending is not started.
Status SwitchModVersion(const fs::path& dataDir, const ModPaths& paths, NewModVersion next, const ModSwitchGame& game,
                        DeferredRemoval* later = nullptr);

// Start-up, by the run that holds DataDir: rolls back every switch a killed
// process left, and deletes the temporary files and the files a cut-off
// package copy added in the game. Returns a log line for each thing done;
// complete is false when something could not be resolved (it stays for the
// next start).
std::vector<std::string> RecoverInterruptedWork(const fs::path& dataDir, bool* complete = nullptr);

// A package copy into the game, noted in DataDir while it runs: the game
// folder and every target, and whether it existed before. A process killed
// during the copy leaves the note; the next start removes the copy's
// temporary files and the files it added (RecoverInterruptedWork), so the
// mod is either as it was or whole after the next install. The note goes
// when the object goes.
class GameCopyNote {
 public:
  GameCopyNote(const fs::path& dataDir, const std::string& id, const fs::path& gameDir, const PackageCopyPlan& plan);
  ~GameCopyNote();
  GameCopyNote(const GameCopyNote&) = delete;
  GameCopyNote& operator=(const GameCopyNote&) = delete;

 private:
  fs::path note_;
};

}  // namespace pallax
