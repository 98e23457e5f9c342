/*
 * Takes a mod's files out of the game folder and its items out of the data folder. ResetModInGame
 * reads the mod's file list record, puts the listed files that are present to OwnGameFiles::Judge,
 * collects those judged the mod's own and deletes them after the last verdict. RemoveModFromMirror
 * deletes the local items, either in place or through a DeferredRemoval. ResetThisMod does both
 * for one mod from the user interface; its game part must run first, because the record and marker
 * it reads are among the items deleted afterwards.
 */
#include "install/mod_reset.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "catalogue/deferred_removal.h"
#include "catalogue/mirror.h"
#include "catalogue/package_copy.h"
#include "core/encoding.h"
#include "core/folder_names.h"
#include "core/line_list.h"
#include "core/paths.h"

namespace pallax {

namespace {

// A path from data as one text for comparisons: its names as JoinUnderRoot
// reads them, folded to one letter case, joined with '\'. Empty when refused.
std::string PathKey(std::string_view rel) {
  auto parts = SplitRelativePath(rel);
  if (!parts.ok()) return {};
  std::string key;
  for (const auto& part : parts.value()) {
    if (!key.empty()) key += '\\';
    key += FoldCase(part);
  }
  return key;
}

// Looks at the entry itself, so a link named like the marker does not count as a file. A missing
// entry or a failed query also gives false.
bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

}  // namespace

// The installed state is read once, here. Deleting the marker later in the same operation
// therefore does not change the verdicts of this object.
OwnGameFiles::OwnGameFiles(const Folders& folders, const ModPaths& mod)
    : folders_(folders),
      id_(mod.id),
      installed_(IsRegularFile(mod.infActive)),
      package_(std::make_unique<PathJoiner>(mod.package, PathJoiner::Spelling::kAnyCase)) {}

OwnGameFiles::~OwnGameFiles() = default;

// The first test that fails decides the verdict: a path outside the package folders is reported as
// that even when another mod lists it too. The other mods' records are needed last, so a mod
// without files that pass the earlier tests never reads them.
Result<OwnGameFiles::Verdict> OwnGameFiles::Judge(std::string_view rel) {
  otherMod_.clear();
  if (!installed_) return Verdict::kNotInstalled;
  if (!CheckPackageFilePath(rel).ok()) return Verdict::kOutsidePackageFolders;
  if (!package_->HoldsFile(rel)) return Verdict::kNotInPackage;
  if (!othersRead_) {
    if (Status s = ReadOtherRecords(); !s.ok()) return s.error();
    // Set after a complete read, so a failed one is tried again at the next call instead of a
    // half-filled map passing for the whole.
    othersRead_ = true;
  }
  auto it = usedByOthers_.find(PathKey(rel));
  if (it == usedByOthers_.end()) return Verdict::kOwn;
  otherMod_ = it->second;
  return Verdict::kUsedByAnotherMod;
}

// The file list record and the marker of every other installed mod.
Status OwnGameFiles::ReadOtherRecords() {
  auto markers = JoinUnderRoot(folders_.dataDir, "INF_ACTIVE");
  if (!markers.ok()) return markers.error();
  std::vector<std::string> others;
  const bool listed = ForEachFolderName(*markers, [&](std::string_view name, fs::file_type) {
    constexpr std::string_view kExt = ".inf";
    // The length test comes first: it keeps the subtraction from going below zero and drops a bare
    // ".inf", which has no id. For "123.INF" the extension starts at 7 - 4 = 3, which leaves
    // "123".
    if (name.size() <= kExt.size() || !EqualsNoCase(name.substr(name.size() - kExt.size()), kExt)) return;
    const std::string other(name.substr(0, name.size() - kExt.size()));
    // The mod's own id is left out; otherwise the files in its own record would come back as used
    // by another mod.
    if (IsValidModId(other) && other != id_) others.push_back(other);
  });
  if (!listed) return MakeError("Cannot read " + PathText(*markers));
  // The first mod to name a path keeps it in the map, so sorting makes the reported id independent
  // of the folder's listing order. The order is that of text: "10" comes before "9".
  std::sort(others.begin(), others.end());
  for (const std::string& other : others) {
    auto paths = MirrorPathsFor(folders_.dataDir, other);
    if (!paths.ok()) return paths.error();
    for (const fs::path* file : {&paths->infActive, &paths->infFiles}) {
      std::error_code ec;
      // A mod may lack one of the two files, which is no error. A link counts as present even when
      // its target is gone, so it goes on to Load instead of being passed over.
      if (!fs::exists(fs::symlink_status(*file, ec))) continue;
      LineList lines;
      if (Status s = lines.Load(*file); !s.ok()) {
        return MakeError("Cannot tell which files mod " + other + " uses: " + s.error().message);
      }
      for (const auto& line : lines) {
        const std::string key = PathKey(line);
        // A path that PathKey refuses has the empty key and is not stored, so refused paths of
        // different mods cannot match each other.
        if (!key.empty()) usedByOthers_.try_emplace(key, other);
      }
    }
  }
  return {};
}

std::string OwnGameFiles::Reason(Verdict v, const std::string& otherMod) {
  switch (v) {
    case Verdict::kOwn:
      return "the mod's own file";
    case Verdict::kNotInstalled:
      return "the mod is not installed";
    case Verdict::kOutsidePackageFolders:
      return "not a file below the mod's mods\\ or res_mods\\ folder";
    case Verdict::kNotInPackage:
      return "not a file of the mod's package";
    case Verdict::kUsedByAnotherMod:
      return "installed mod " + otherMod + " uses it too";
  }
  return {};
}

// Counts are written through done, which is the caller's report or a throwaway one, and is zeroed
// first. A report handed in therefore holds this run's figures even on an early return.
Status ResetModInGame(AppContext& ctx, const Folders& folders, const std::string& id, ResetReport* report) {
  ResetReport unused;
  ResetReport& done = report ? *report : unused;
  done = {};
  auto paths = MirrorPathsFor(folders.dataDir, id);
  if (!paths.ok()) {
    LogRefusedId(ctx.log, id);
    return paths.error();
  }
  std::error_code ec;
  if (!fs::is_regular_file(paths->infFiles, ec)) return {};
  done.hadRecord = true;
  if (folders.gameDir.empty()) return MakeError("no game folder");
  OwnGameFiles own(folders, *paths);
  done.installed = own.installed();
  // A mod that is not installed has nothing in the game to take away.
  if (!own.installed()) return {};

  LineList record;
  if (auto s = record.Load(paths->infFiles); !s.ok()) {
    ctx.log.AddLogLine("ERROR: " + s.error().message);
    return s;
  }
  // Every listed file is judged before the first one goes. The reset only
  // deletes files: one joiner serves all the record's lines.
  PathJoiner game(folders.gameDir, PathJoiner::Spelling::kAnyCase);
  std::vector<fs::path> doomed;
  // Two lines can lead to the same file, for example when they differ in letter case. The file is
  // then deleted and counted once.
  std::unordered_set<std::string> seen;
  for (const auto& line : record) {
    if (line.empty()) continue;
    auto target = game.Join(line);
    if (!target.ok()) {
      LogRefusedPath(ctx.log, line, target.error());
      continue;
    }
    // The entry itself is examined, so a link is a candidate for deletion and a folder named by
    // the record is skipped. Files that are gone are passed over before they are judged and are
    // not counted as kept.
    const auto status = fs::symlink_status(*target, ec);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    auto verdict = own.Judge(line);
    if (!verdict.ok()) {
      ctx.log.AddLogLine("ERROR: " + verdict.error().message);
      return verdict.error();
    }
    if (*verdict != OwnGameFiles::Verdict::kOwn) {
      ++done.keptFiles;
      const std::string text =
          "Mod " + id + " lists " + line + ", left in place: " + OwnGameFiles::Reason(*verdict, own.otherMod());
      // A shared file is an ordinary case and goes to the extended log; the other reasons are
      // logged as warnings.
      if (*verdict == OwnGameFiles::Verdict::kUsedByAnotherMod) {
        ctx.log.AddExtendedLogLine("INFO: " + text);
      } else {
        ctx.log.AddLogLine("WARNING! " + text);
      }
      continue;
    }
    if (seen.insert(target->native()).second) doomed.push_back(*target);
  }
  for (const fs::path& file : doomed) {
    // A failure here returns before the marker is deleted. The mod still counts as installed, so a
    // later reset can go through the record again.
    if (auto s = DeleteFileIfExists(file); !s.ok()) return s;
    ++done.removedFiles;
  }
  return DeleteFileIfExists(paths->infActive);
}

Status ResetModInGame(AppContext& ctx, const std::string& id) { return ResetModInGame(ctx, ctx.state.FoldersNow(), id); }

Status ResetModInGame(AppContext& ctx) { return ResetModInGame(ctx, ctx.state.ModToReset); }

Status RemoveModFromMirror(AppContext& ctx, const Folders& folders, const std::string& id, DeferredRemoval* later) {
  auto paths = MirrorPathsFor(folders.dataDir, id);
  if (!paths.ok()) {
    LogRefusedId(ctx.log, id);
    return paths.error();
  }
  const ModPaths& p = *paths;
  if (later != nullptr) {
    for (const fs::path* item : {&p.package, &p.zip, &p.infInfo, &p.infFiles, &p.infActive, &p.opt, &p.opt2}) {
      // What cannot be moved is deleted below, in its place.
      if (!later->MoveAway(*item).ok()) return RemoveModFromMirror(ctx, folders, id, nullptr);
    }
    return {};
  }
  std::error_code ec;
  // The status is that of the entry itself: a link at the package's place goes to
  // DeleteFileIfExists, not to RemoveTree, which is kept for real folders.
  const auto status = fs::symlink_status(p.package, ec);
  if (fs::is_directory(status)) {
    RemoveTree(p.package, ec);
    if (ec) return MakeError("Cannot delete " + PathText(p.package) + ": " + ec.message());
  } else if (fs::exists(status)) {
    if (auto s = DeleteFileIfExists(p.package); !s.ok()) return s;
  }
  for (const fs::path* file : {&p.zip, &p.infInfo, &p.infFiles, &p.infActive, &p.opt, &p.opt2}) {
    if (auto s = DeleteFileIfExists(*file); !s.ok()) return s;
  }
  return {};
}

Status RemoveModFromMirror(AppContext& ctx, const std::string& id) {
  return RemoveModFromMirror(ctx, ctx.state.FoldersNow(), id);
}

Status ResetThisMod(AppContext& ctx, ResetThisModHost& host) { return ResetThisMod(ctx, host, ctx.state.SelectedMod); }

Status ResetThisMod(AppContext& ctx, ResetThisModHost& host, const std::string& id) {
  if (!host.ModEntrySelected() || id.empty()) {
    ctx.Inform(kTextNothingSelected);
    return {};
  }
  host.ClearPictures();
  // Each failure below ends through this, so the error box is shown once and the same error goes
  // back to the caller.
  auto fail = [&ctx](const Error& e) -> Status {
    ctx.ShowError(e.message);
    return e;
  };
  if (Status s = ResetModInGame(ctx, id); !s.ok()) return fail(s.error());
  auto paths = MirrorPathsFor(ctx.state.DataDir, id);
  if (!paths.ok()) return fail(paths.error());
  const ModPaths& p = *paths;
  for (const fs::path* file : {&p.pictures[0], &p.pictures[1], &p.pictures[2], &p.infActive, &p.zip, &p.infInfo,
                               &p.infFiles}) {
    if (Status s = DeleteFileIfExists(*file); !s.ok()) return fail(s.error());
  }
  std::error_code ec;
  const auto st = fs::symlink_status(p.package, ec);
  if (fs::is_directory(st)) {
    RemoveTree(p.package, ec);
    if (ec) return fail(MakeError("Cannot delete " + PathText(p.package) + ": " + ec.message()));
  } else if (Status s = DeleteFileIfExists(p.package); !s.ok()) {
    return fail(s.error());
  }
  for (const fs::path* file : {&p.opt, &p.opt2}) {
    if (Status s = DeleteFileIfExists(*file); !s.ok()) return fail(s.error());
  }
  // Reached when everything above has succeeded; after a failure the entry keeps its check mark.
  host.UncheckSelectedAndShowDetails();
  ctx.Inform(kTextSingleModResetOk);
  return {};
}

ModRemoval ModResetSteps() {
  return ModRemoval{
      [](AppContext& ctx, const Folders& folders, const std::string& id) { return ResetModInGame(ctx, folders, id); },
      [](AppContext& ctx, const Folders& folders, const std::string& id, DeferredRemoval* later) {
        return RemoveModFromMirror(ctx, folders, id, later);
      },
  };
}

}  // namespace pallax
