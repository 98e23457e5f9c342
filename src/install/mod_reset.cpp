#include "install/mod_reset.h"

#include <system_error>

#include "catalogue/deferred_removal.h"
#include "catalogue/mirror.h"
#include "core/folder_names.h"
#include "core/paths.h"

namespace pallax {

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

  LineList record;
  if (auto s = record.Load(paths->infFiles); !s.ok()) {
    ctx.log.AddLogLine("ERROR: " + s.error().message);
    return s;
  }
  // The reset only deletes files: one joiner serves all the record's lines.
  PathJoiner game(folders.gameDir, PathJoiner::Spelling::kAnyCase);
  for (const auto& line : record) {
    if (line.empty()) continue;
    auto target = game.Join(line);
    if (!target.ok()) {
      LogRefusedPath(ctx.log, line, target.error());
      continue;
    }
    const auto status = fs::symlink_status(*target, ec);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    if (auto s = DeleteFileIfExists(*target); !s.ok()) return s;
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
