#include "catalogue/mod_switch.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "catalogue/deferred_removal.h"
#include "core/folder_names.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "core/stop_point.h"
#include "core/temp_file.h"

namespace pallax {

namespace {

constexpr const char* kJournalName = "journal.txt";
constexpr const char* kOldFolder = "old";
constexpr const char* kSwitchTag = "Pallax mod switch";
constexpr const char* kCopyTag = "Pallax package copy";
constexpr const char* kStepMoving = "moving";
constexpr const char* kStepPlacing = "placing";

// What a switch or a package copy notes in DataDir. Paths are relative:
// items to DataDir, game files to the game folder (backslashes).
struct Journal {
  std::string tag;
  std::string id;
  std::string step;
  fs::path game;
  std::vector<std::string> items;    // mirror files the switch replaces
  std::vector<std::string> added;    // game files that did not exist before
  std::vector<std::string> copied;   // game files that existed before and are written over
  std::vector<std::string> folders;  // game folders that did not exist before
};

LineList JournalLines(const Journal& j) {
  LineList lines;
  lines.Add(j.tag);
  if (!j.id.empty()) lines.Add("id=" + j.id);
  if (!j.step.empty()) lines.Add("step=" + j.step);
  lines.Add("game=" + j.game.string());
  for (const auto& i : j.items) lines.Add("item=" + i);
  for (const auto& a : j.added) lines.Add("added=" + a);
  for (const auto& c : j.copied) lines.Add("copied=" + c);
  for (const auto& f : j.folders) lines.Add("folder=" + f);
  // Text the code page cannot hold (a game folder's name) is kept as UTF-8.
  lines.set_encoding(TextEncoding::Utf8Bom);
  return lines;
}

Result<Journal> ReadJournal(const fs::path& path) {
  LineList lines;
  if (Status s = lines.Load(path); !s.ok()) return s.error();
  if (lines.empty() || lines.endsInsideLine()) return MakeError("Cannot read " + PathText(path) + ": cut off");
  Journal j;
  j.tag = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "id") j.id = value;
    if (key == "step") j.step = value;
    if (key == "game") j.game = value;
    if (key == "item") j.items.push_back(value);
    if (key == "added") j.added.push_back(value);
    if (key == "copied") j.copied.push_back(value);
    if (key == "folder") j.folders.push_back(value);
  }
  return j;
}

// path below root as a relative path with backslashes.
std::string RelText(const fs::path& root, const fs::path& path) {
  std::string rel;
  for (const auto& part : path.lexically_relative(root)) {
    if (!rel.empty()) rel += '\\';
    rel += part.string();
  }
  return rel;
}

bool Below(const fs::path& path, const fs::path& folder) {
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && rest != path.end();
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Deletes a file, a link or a folder tree; nothing there is no error.
Status RemovePath(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return {};
  if (fs::is_directory(status)) {
    RemoveTree(path, ec);
  } else {
    fs::remove(path, ec);
  }
  if (ec) return MakeError("Cannot delete " + PathText(path) + ": " + ec.message());
  return {};
}

Status MoveInto(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::rename(from, to, ec);
  if (ec) return MakeError("Cannot move " + PathText(from) + " to " + PathText(to) + ": " + ec.message());
  return {};
}

// The folders on the way to target (below game) that do not exist yet, noted
// once each in folders.
void NoteMissingFolders(const fs::path& game, const fs::path& target, std::set<std::string>& seen,
                        std::vector<std::string>& folders) {
  for (fs::path p = target.parent_path(); Below(p, game) && !Exists(p); p = p.parent_path()) {
    if (!seen.insert(p.string()).second) break;
    folders.push_back(RelText(game, p));
  }
}

// A file the copy replaced waits beside its target as ".<name>.aside-<hex>"
// until the copy is whole (CopyPackage); after a cut-off copy it goes back.
Status PutBackMovedAside(const fs::path& target) {
  const std::string prefix = "." + target.filename().string() + ".aside-";
  std::vector<fs::path> aside;
  (void)ForEachFolderName(target.parent_path(), [&](std::string_view name, fs::file_type type) {
    if ((type == fs::file_type::regular || type == fs::file_type::none) && name.starts_with(prefix))
      aside.push_back(target.parent_path() / name);
  });
  if (aside.size() != 1) return {};  // none, or several that cannot be told apart: left for the player
  std::error_code ec;
  fs::rename(aside.front(), target, ec);
  if (ec) return MakeError("Cannot put back " + PathText(target) + ": " + ec.message());
  return {};
}

// After a copy into the game that did not end: the temporary files beside
// its targets, and the files it added, leave the game; the files it replaced
// come back.
Status CleanGameAfterCopy(const fs::path& game, const std::vector<std::string>& added,
                          const std::vector<std::string>& copied, std::vector<std::string> folders) {
  Status result;
  std::map<fs::path, std::vector<std::string>> partsByFolder;  // folder -> ".<name>.part-"
  auto note = [&](const std::string& rel) -> Result<fs::path> {
    auto target = JoinUnderRootNoCase(game, rel);
    if (target.ok()) partsByFolder[target->parent_path()].push_back("." + target->filename().string() + ".part-");
    return target;
  };
  for (const std::string& rel : copied) {
    auto target = note(rel);
    if (!target.ok()) continue;
    if (Status s = PutBackMovedAside(*target); !s.ok() && result.ok()) result = s;
  }
  for (const std::string& rel : added) {
    if (!note(rel).ok()) continue;
    auto target = JoinUnderRootForRemoval(game, rel);
    if (!target.ok()) continue;
    std::error_code ec;
    const auto status = fs::symlink_status(*target, ec);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    if (!fs::remove(*target, ec) && ec && result.ok()) {
      result = MakeError("Cannot delete " + PathText(*target) + ": " + ec.message());
    }
  }
  for (const auto& entry : partsByFolder) {
    // Named references, not a structured binding: clang 14 cannot capture one.
    const fs::path& folder = entry.first;
    const std::vector<std::string>& parts = entry.second;
    std::vector<fs::path> temporary;
    (void)ForEachFolderName(folder, [&](std::string_view name, fs::file_type) {
      if (!IsTemporaryFileName(name)) return;
      for (const std::string& part : parts) {
        if (name.starts_with(part)) {
          temporary.push_back(folder / name);
          return;
        }
      }
    });
    for (const fs::path& t : temporary) {
      std::error_code ec;
      if (!fs::remove(t, ec) && ec && result.ok())
        result = MakeError("Cannot delete " + PathText(t) + ": " + ec.message());
    }
  }
  // The folders the copy made go when nothing else is in them, the deepest first.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& rel : folders) {
    auto folder = JoinUnderRootForRemoval(game, rel);
    std::error_code ec;
    if (folder.ok() && fs::is_directory(fs::symlink_status(*folder, ec)) && fs::is_empty(*folder, ec)) {
      fs::remove(*folder, ec);
    }
  }
  return result;
}

// Copies the package in the mirror into the game, planned from its file list record.
Status CopyPackageIntoGame(const ModPaths& paths, const fs::path& game,
                           const std::function<void(std::size_t, std::size_t)>& progress) {
  std::error_code ec;
  if (!fs::is_directory(paths.package, ec)) return {};
  LineList record;
  if (fs::is_regular_file(paths.infFiles, ec)) {
    if (Status s = record.Load(paths.infFiles); !s.ok()) return s;
  }
  auto plan = PlanPackageCopy(paths.package, game, record.lines());
  if (!plan.ok()) return plan.error();
  return CopyPackage(plan.value(), progress);
}

// Puts the old version back (see the header). Ok when the switch is undone
// whole; then its folder is gone.
Status RollBack(const fs::path& dataDir, const fs::path& folder, const Journal& j) {
  Status result;
  auto keep = [&](const Status& s) {
    if (!s.ok() && result.ok()) result = s;
  };
  const fs::path old = folder / kOldFolder;
  const bool placing = j.step == kStepPlacing;
  for (auto it = j.items.rbegin(); it != j.items.rend(); ++it) {
    auto place = JoinUnderRoot(dataDir, *it);
    auto kept = JoinUnderRoot(old, *it);
    if (!place.ok() || !kept.ok()) {
      keep(MakeError("Path refused: " + *it));
      continue;
    }
    if (placing) keep(RemovePath(*place));
    if (Exists(*kept)) {
      if (!placing) keep(RemovePath(*place));
      keep(MoveInto(*kept, *place));
    }
  }
  if (!j.game.empty() && result.ok()) {
    keep(CleanGameAfterCopy(j.game, j.added, j.copied, j.folders));
    auto paths = MirrorPathsFor(dataDir, j.id);
    if (paths.ok()) {
      keep(CopyPackageIntoGame(*paths, j.game, {}));
    } else {
      keep(paths.error());
    }
  }
  if (!result.ok()) return result;
  std::error_code ec;
  fs::remove(folder / kJournalName, ec);
  if (ec) return MakeError("Cannot delete " + PathText(folder / kJournalName) + ": " + ec.message());
  RemoveTree(folder, ec);  // what is left is empty folders
  return {};
}

Status WriteJournal(const fs::path& folder, const Journal& j) { return JournalLines(j).Save(folder / kJournalName); }

}  // namespace

Status SwitchModVersion(const fs::path& dataDir, const ModPaths& paths, NewModVersion next, const ModSwitchGame& game,
                        DeferredRemoval* later) {
  const fs::path folder = dataDir / (kSwitchFolderPrefix + paths.id);
  auto discardHeld = [&] {
    std::error_code ignored;
    fs::remove(next.archiveHeld, ignored);
    for (const auto& picture : next.pictures) fs::remove(picture.first, ignored);
    next.archive.Discard();
  };
  if (Exists(folder)) {
    discardHeld();
    return MakeError("an earlier update of mod " + paths.id + " was cut off and is not undone yet", kSwitchPending);
  }

  // What the switch replaces: the mod's own mirror files, its pictures, and
  // whatever else the archive places.
  const std::vector<fs::path> own{paths.infActive, paths.package, paths.infFiles, paths.infInfo,
                                  paths.zip,       paths.opt,     paths.opt2};
  std::vector<fs::path> items = own;
  std::set<fs::path> listed(own.begin(), own.end());
  for (const auto& picture : next.pictures) {
    if (listed.insert(picture.second).second) items.push_back(picture.second);
  }
  for (const StagedArchive::Move& move : next.archive.moves()) {
    if (move.folder || listed.contains(move.target)) continue;
    if (std::any_of(own.begin(), own.end(), [&](const fs::path& o) { return Below(move.target, o); })) continue;
    listed.insert(move.target);
    items.push_back(move.target);
  }

  Journal j;
  j.tag = kSwitchTag;
  j.id = paths.id;
  j.step = kStepMoving;
  j.game = game.gameDir;
  for (const fs::path& item : items) j.items.push_back(RelText(dataDir, item));
  if (!game.gameDir.empty()) {
    // The game files the new package writes, and which of them are new.
    PathJoiner joiner(game.gameDir, PathJoiner::Spelling::kAnyCase);
    std::set<std::string> foldersSeen;
    for (const StagedArchive::Move& move : next.archive.moves()) {
      if (move.folder || !Below(move.target, paths.package)) continue;
      const std::string rel = RelText(paths.package, move.target);
      PathJoiner::Seen seen = PathJoiner::Seen::kNothing;
      auto target = joiner.Join(rel, seen);
      if (!target.ok()) {
        discardHeld();
        return MakeError("Path refused: " + rel + " (" + target.error().message + ")", kSwitchRolledBack);
      }
      (seen == PathJoiner::Seen::kNothing ? j.added : j.copied).push_back(rel);
      NoteMissingFolders(game.gameDir, *target, foldersSeen, j.folders);
    }
  }

  std::error_code ec;
  RememberTemporaryPath(folder);
  fs::create_directories(folder / kOldFolder, ec);
  Status written = ec ? MakeError("Cannot create " + PathText(folder) + ": " + ec.message()) : WriteJournal(folder, j);
  if (!written.ok()) {
    std::error_code ignored;
    RemoveTree(folder, ignored);
    discardHeld();
    return MakeError(written.error().message, kSwitchRolledBack);
  }

  auto rollBack = [&](const Error& why) -> Status {
    discardHeld();
    Status back = RollBack(dataDir, folder, j);
    if (back.ok()) return MakeError(why.message, kSwitchRolledBack);
    return MakeError(why.message + "; the old version could not be put back (" + back.error().message +
                         "): the next start tries again",
                     kSwitchPending);
  };

  // 1. The old version leaves: its files in the game (the reset reads the old
  // records in their places and deletes the marker, which is kept first),
  // then its mirror files.
  const fs::path old = folder / kOldFolder;
  if (Exists(paths.infActive)) {
    const fs::path keptMarker = old / paths.infActive.lexically_relative(dataDir);
    fs::create_directories(keptMarker.parent_path(), ec);
    fs::copy_file(paths.infActive, keptMarker, fs::copy_options::overwrite_existing, ec);
    if (ec) return rollBack(MakeError("Cannot copy " + PathText(paths.infActive) + ": " + ec.message()));
  }
  StopPoint("switch:marker-kept");
  if (!game.gameDir.empty() && game.resetOld) {
    if (Status s = game.resetOld(); !s.ok()) return rollBack(s.error());
  }
  StopPoint("switch:old-out-of-game");
  for (const fs::path& item : items) {
    if (!Exists(item)) continue;
    if (Status s = MoveInto(item, old / item.lexically_relative(dataDir)); !s.ok()) return rollBack(s.error());
  }
  StopPoint("switch:old-moved");

  // 2. The new version takes its places.
  j.step = kStepPlacing;
  if (Status s = WriteJournal(folder, j); !s.ok()) return rollBack(s.error());
  if (Status s = PromoteStagedArchive(next.archive, later); !s.ok()) return rollBack(s.error());
  StopPoint("switch:promoted");
  if (Status s = MoveInto(next.archiveHeld, paths.zip); !s.ok()) return rollBack(s.error());
  for (const auto& [held, place] : next.pictures) {
    if (Status s = MoveInto(held, place); !s.ok()) return rollBack(s.error());
  }
  StopPoint("switch:new-placed");
  if (!game.gameDir.empty()) {
    Status copied = CopyPackageIntoGame(paths, game.gameDir, [&](std::size_t done, std::size_t total) {
      if (done == 1) StopPoint("switch:copying");
      if (game.progress) game.progress(done, total);
    });
    if (!copied.ok()) return rollBack(copied.error());
  }
  StopPoint("switch:new-in-game");

  // 3. Done: without the journal the old files are only left-overs.
  fs::remove(folder / kJournalName, ec);
  if (ec) return rollBack(MakeError("Cannot delete " + PathText(folder / kJournalName) + ": " + ec.message()));
  StopPoint("switch:done");
  // The old files leave under a name of their own: the mod may be switched
  // again in this run while they are still being deleted.
  fs::path leaving = folder;
  leaving += "-" + RandomHex();
  RememberTemporaryPath(leaving);
  fs::rename(folder, leaving, ec);
  if (ec) leaving = folder;
  if (later != nullptr) {
    later->Take(leaving);
  } else {
    RemoveTree(leaving, ec);
  }
  return {};
}

std::vector<std::string> RecoverInterruptedWork(const fs::path& dataDir, bool* complete) {
  std::vector<std::string> done;
  bool all = true;
  std::vector<fs::path> switches, notes;
  if (!ForEachFolderName(dataDir, [&](std::string_view name, fs::file_type) {
        if (name.starts_with(kSwitchFolderPrefix)) switches.push_back(dataDir / name);
        if (name.starts_with(kCopyNotePrefix)) notes.push_back(dataDir / name);
      })) {
    all = false;
  }
  for (const fs::path& folder : switches) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    const fs::path journal = folder / kJournalName;
    if (!Exists(journal)) {
      // A switch that ended: only the old files were still to go.
      RemoveTree(folder, ec);
      if (ec) all = false;
      continue;
    }
    auto j = ReadJournal(journal);
    Status back = j.ok() && j->tag == kSwitchTag && IsValidModId(j->id)
                      ? RollBack(dataDir, folder, *j)
                      : Status(MakeError("Cannot read " + PathText(journal)));
    if (back.ok()) {
      done.push_back("INFO: The cut-off update of mod " + j->id + " was undone: the version before it is back");
    } else {
      done.push_back("ERROR: The cut-off update in " + PathText(folder) +
                     " could not be undone: " + back.error().message);
      RememberTemporaryPath(folder);
      all = false;
    }
  }
  for (const fs::path& notePath : notes) {
    auto j = ReadJournal(notePath);
    Status cleaned = j.ok() && j->tag == kCopyTag ? CleanGameAfterCopy(j->game, j->added, j->copied, j->folders)
                                                  : Status(MakeError("Cannot read " + PathText(notePath)));
    std::error_code ec;
    if (cleaned.ok() && fs::remove(notePath, ec)) {
      done.push_back("INFO: A cut-off copy into the game was taken out of " + PathText(j->game));
    } else {
      done.push_back("ERROR: A cut-off copy into the game could not be taken out: " +
                     (cleaned.ok() ? ec.message() : cleaned.error().message));
      RememberTemporaryPath(notePath);
      all = false;
    }
  }
  if (complete != nullptr) *complete = all;
  return done;
}

GameCopyNote::GameCopyNote(const fs::path& dataDir, const std::string& id, const fs::path& gameDir,
                           const PackageCopyPlan& plan) {
  Journal j;
  j.tag = kCopyTag;
  j.game = gameDir;
  std::set<std::string> foldersSeen;
  for (const auto& [source, target] : plan.files) {
    (Exists(target) ? j.copied : j.added).push_back(RelText(gameDir, target));
    NoteMissingFolders(gameDir, target, foldersSeen, j.folders);
  }
  note_ = dataDir / (kCopyNotePrefix + id + ".txt");
  RememberTemporaryPath(note_);
  // Without its note a cut-off copy leaves what it wrote: the copy goes on all the same.
  if (!JournalLines(j).Save(note_).ok()) note_.clear();
}

GameCopyNote::~GameCopyNote() {
  if (note_.empty()) return;
  std::error_code ignored;
  fs::remove(note_, ignored);
}

}  // namespace pallax
