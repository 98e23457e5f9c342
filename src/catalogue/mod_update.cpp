#include "catalogue/mod_update.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "catalogue/deferred_removal.h"
#include "catalogue/fields.h"
#include "catalogue/mirror.h"
#include "catalogue/mod_fetch_ahead.h"
#include "catalogue/package_copy.h"
#include "catalogue/xvm_restore.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

bool HasContent(const LineList& list) {
  return std::any_of(list.begin(), list.end(),
                     [](const std::string& line) { return line.find_first_not_of(" \t") != std::string::npos; });
}

bool HasModLine(const LineList& list) {
  return std::any_of(list.begin(), list.end(), [](const std::string& line) {
    auto mod = ParseModLine(line);
    return mod && IsValidModId(mod->id);
  });
}

// One mod list line that the update can act on: five fields and a decimal id.
// Its mirror paths are made when first needed (most lines need none).
struct UsableLine {
  ModLine mod;
  std::unique_ptr<ModPaths> paths;
  bool pathsTried = false;
};

class ModUpdateRun {
 public:
  ModUpdateRun(AppContext& ctx, CatalogueHost& host, const ModRemoval& removal)
      : ctx_(ctx), host_(host), removal_(removal), conn_(ctx.databaseConn) {}

  Status Run() {
    if (!ConnectSecondary(ctx_, conn_, 3)) return MakeError("database connection failed");
    auto hold = conn_.Lock();
    TakeSnapshot();
    if (Status s = CheckServerList(); !s.ok()) return s;
    IndexServerLines();
    // A program that is closing stops between mods. What was not compared
    // must not count as removed from the server, and the local list stays
    // the old one so the next start compares again.
    // This thread keeps the connection and fetches the changed mods ahead;
    // a second one compares and unpacks each mod while the next downloads.
    fetch_.Plan(PlanRefreshes());
    std::thread compare([this] {
      CompareWithServer();
      fetch_.Close();
    });
    fetch_.Serve();
    compare.join();
    if (ctx_.Stopping()) return Stopped();
    RemoveVanishedMods();
    if (ctx_.Stopping()) return Stopped();
    if (Status adopted = AdoptServerList(); !adopted.ok()) return adopted;
    ctx_.log.AddLogLine("INFO: Mod update Finish");
    return SearchNewMods();
  }

 private:
  static Status Stopped() { return MakeError("the program is closing", kUpdateStopped); }

  // Copies the lists and folders the update works on, on the UI thread.
  void TakeSnapshot() {
    kept_.clear();
    position_ = 0;
    host_.SetDatabaseProgressPosition(0);
    host_.RunOnUiThread([&] {
      localList_ = ctx_.state.LocalModList;
      serverList_ = ctx_.state.ServerModList;
      folders_ = ctx_.state.FoldersNow();
    });
    mirror_.emplace(folders_.dataDir, PathJoiner::Spelling::kExact);
    unchanged_.emplace(folders_.dataDir, PathJoiner::Spelling::kExact, PathJoiner::Lookup::kListings);
    later_.emplace(folders_.dataDir);
  }

  // The update is about to change this mod: from now on its names are looked
  // at on disk, never in a listing taken before.
  void Touch(const std::string& id) {
    touched_.insert(id);
    host_.ModChangedByUpdate(id);
  }

  // A server list with lines but not one mod line is no catalogue (an error
  // page, noise from a broken transfer): nothing is removed on its word.
  Status CheckServerList() {
    if (HasContent(serverList_) && !HasModLine(serverList_) && HasModLine(localList_)) {
      ctx_.log.AddLogLine(kServerListBroken);
      return MakeError(kServerListBroken);
    }
    return {};
  }

  // Each server line is split once; server lines are found by id.
  void IndexServerLines() {
    serverLines_.clear();
    serverLines_.reserve(serverList_.size());
    serverById_.clear();
    for (const auto& line : serverList_) {
      serverLines_.push_back(Usable(line));
      if (serverLines_.back()) serverById_[serverLines_.back()->mod.id].push_back(serverLines_.size() - 1);
    }
  }

  // The server lines with this id, in list order.
  const std::vector<std::size_t>& ServerMatches(const std::string& id) const {
    static const std::vector<std::size_t> kNone;
    auto it = serverById_.find(id);
    return it == serverById_.end() ? kNone : it->second;
  }

  // The refreshes CompareWithServer will make, in its order, found without
  // changing or logging anything: a normal mod for each server line of its id
  // with another version stamp, an installed optional mod once (its refresh
  // takes the marker away). A refresh that is not foreseen is fetched when
  // it comes; one foreseen and not made costs a transfer, nothing else.
  std::vector<ModPaths> PlanRefreshes() {
    std::vector<ModPaths> plan;
    std::unordered_set<std::string> optionalPlanned;
    for (const auto& line : localList_) {
      auto mod = ParseModLine(line);
      if (!mod || !IsValidModId(mod->id)) continue;
      std::size_t changes = 0;
      for (std::size_t j : ServerMatches(mod->id)) changes += serverLines_[j]->mod.version != mod->version ? 1 : 0;
      if (changes == 0) continue;
      auto paths = MirrorPathsFor(*mirror_, mod->id);
      if (!paths.ok()) continue;
      if (mod->IsNormal()) {
        plan.insert(plan.end(), changes, *paths);
      } else if (IsFile(paths->infActive) && optionalPlanned.insert(mod->id).second) {
        plan.push_back(*paths);
      }
    }
    return plan;
  }

  // Every local line against the server lines with its id: changed mods are
  // refreshed, and the ids the server still has are kept.
  void CompareWithServer() {
    const bool anyServerLine = !serverById_.empty();
    localLines_.clear();
    localLines_.reserve(localList_.size());
    for (const auto& line : localList_) {
      if (ctx_.Stopping()) return;
      StepDatabaseProgress();
      localLines_.push_back(Usable(line));
      if (!localLines_.back()) continue;
      UsableLine& localLine = *localLines_.back();
      if (!localLine.mod.IsNormal()) {
        if (anyServerLine) kept_.insert(localLine.mod.id);
        CompareOptionalMod(localLine);
      } else {
        CompareNormalMod(localLine);
      }
    }
  }

  // An optional mod: refreshed when installed and changed; a changed one that
  // is only in the mirror leaves it, so the next install fetches the new version.
  void CompareOptionalMod(UsableLine& localLine) {
    for (std::size_t j : ServerMatches(localLine.mod.id)) {
      const ModLine& serverMod = serverLines_[j]->mod;
      // An unchanged line only asks whether the mod is installed: while the
      // update has not touched the mod, its marker is looked up in the
      // listing of the marker folder.
      if (localLine.mod.version == serverMod.version && !touched_.contains(localLine.mod.id)) {
        PathJoiner::Seen seen;
        if (auto marker = unchanged_->Join("INF_ACTIVE\\" + localLine.mod.id + ".inf", seen); marker.ok()) {
          if (seen == PathJoiner::Seen::kRegularFile || (seen == PathJoiner::Seen::kOther && IsFile(*marker))) {
            StepDatabaseProgress();
          }
          continue;
        }
      }
      const ModPaths* p = PathsOf(localLine);
      if (p == nullptr) break;
      if (IsFile(p->infActive)) {
        if (localLine.mod.version != serverMod.version) {
          Refresh(localLine, true);
        } else {
          StepDatabaseProgress();
        }
      } else if (IsFile(p->zip) && localLine.mod.version != serverMod.version) {
        Touch(localLine.mod.id);
        if (auto s = removal_.removeFromMirror(ctx_, folders_, localLine.mod.id, &*later_); !s.ok()) {
          ctx_.log.AddExtendedLogLine("ERROR: Delete Mod in Pallax: " + localLine.mod.id);
        }
      }
    }
  }

  // A normal mod the server still has: kept, and refreshed when changed.
  void CompareNormalMod(UsableLine& localLine) {
    for (std::size_t j : ServerMatches(localLine.mod.id)) {
      const ModLine& serverMod = serverLines_[j]->mod;
      kept_.insert(localLine.mod.id);
      if (localLine.mod.version == serverMod.version) continue;
      if (const ModPaths* p = PathsOf(localLine)) Refresh(localLine, IsFile(p->infActive));
    }
  }

  // Takes the mods the server no longer has out of the game and the mirror.
  void RemoveVanishedMods() {
    for (const auto& entry : localLines_) {
      if (ctx_.Stopping()) return;
      if (!entry || kept_.contains(entry->mod.id)) continue;
      const ModLine& vanished = entry->mod;
      Touch(vanished.id);
      if (!removal_.resetInGame(ctx_, folders_, vanished.id).ok()) {
        ctx_.log.AddExtendedLogLine("ERROR: Delete Mod in Game: " + vanished.id);
      }
      if (!removal_.removeFromMirror(ctx_, folders_, vanished.id, &*later_).ok()) {
        ctx_.log.AddExtendedLogLine("ERROR: Delete Mod in Pallax: " + vanished.id);
      }
      ctx_.log.AddLogLine("INFO: Mod removed: " + vanished.name);
    }
  }

  // The server list becomes the local list in one step.
  Status AdoptServerList() {
    Status adopted;
    host_.RunOnUiThread([&] {
      const fs::path path = LocalModListPath(ctx_.state.DataDir);
      // The local list read at the start is the server's already: the file
      // stays as it is.
      if (ctx_.state.LocalModList == ctx_.state.ServerModList && IsFile(path)) return;
      adopted = ctx_.state.ServerModList.Save(path);
      if (!adopted.ok()) return;
      LineList reloaded;
      adopted = reloaded.Load(path);
      if (adopted.ok()) ctx_.state.LocalModList = std::move(reloaded);
    });
    if (!adopted.ok()) {
      ctx_.log.AddLogLine("ERROR: Save " + std::string(kLocalModListName) + ": " + adopted.error().message);
    }
    return adopted;
  }

  // Splits a line and checks what the update needs of it. A line with fewer
  // than five fields or with an id that is not a decimal number is logged
  // (once per update) and skipped.
  std::optional<UsableLine> Usable(const std::string& line) {
    auto mod = ParseModLine(line);
    if (!mod) {
      if (reported_.insert(line).second) ctx_.log.AddLogLine("ERROR: Mod list line skipped: " + line);
      return std::nullopt;
    }
    if (!IsValidModId(mod->id)) {
      if (reported_.insert(line).second) LogRefusedId(ctx_.log, mod->id);
      return std::nullopt;
    }
    return UsableLine{std::move(*mod), nullptr, false};
  }

  // The mirror paths of a line; nullptr (logged once) when a mirror folder
  // leads outside DataDir.
  const ModPaths* PathsOf(UsableLine& line) {
    if (!line.pathsTried) {
      line.pathsTried = true;
      auto paths = MirrorPathsFor(*mirror_, line.mod.id);
      if (paths.ok()) {
        line.paths = std::make_unique<ModPaths>(std::move(paths).value());
      } else {
        LogRefused(line.mod.id, paths.error());
      }
    }
    return line.paths.get();
  }

  void LogRefused(const std::string& id, const Error& why) {
    if (IsValidModId(id)) {
      LogRefusedPath(ctx_.log, id, why);
    } else {
      LogRefusedId(ctx_.log, id);
    }
  }

  // Maximum twice the current line count of LocalModList, position one further.
  void StepDatabaseProgress() { host_.StepDatabaseProgress(ctx_.state, ++position_); }

  Status Fetch(const std::string& remote, const fs::path& local) {
    std::error_code ec;
    fs::create_directories(local.parent_path(), ec);
    return DownloadFile(conn_, remote, local);
  }

  // A picture when the server has it; a failed transfer is logged.
  bool FetchPictureIfPresent(const ModPaths& paths, int index) {
    const std::string remote = ModPictureName(paths.id, index);
    Result<bool> present = ServerFilePresent(conn_, remote);
    if (!present.ok()) {
      ctx_.log.AddLogLine("ERROR: Download Picture " + remote + " (" + present.error().message + ")");
      return false;
    }
    if (!present.value()) return false;
    if (!Fetch(remote, paths.pictures[index]).ok()) ctx_.log.AddLogLine("ERROR: Download Picture " + remote);
    return true;
  }

  // A fetched picture into IMG\, with the log lines FetchPictureIfPresent writes.
  void PlacePicture(const ModPaths& paths, FetchedPicture& picture) {
    const std::string remote = ModPictureName(paths.id, picture.index);
    switch (picture.outcome) {
      case FetchedPicture::Outcome::kNotOnServer:
        return;
      case FetchedPicture::Outcome::kSizeFailed:
        ctx_.log.AddLogLine("ERROR: Download Picture " + remote + " (" + picture.error + ")");
        return;
      case FetchedPicture::Outcome::kFetchFailed:
        ctx_.log.AddLogLine("ERROR: Download Picture " + remote);
        return;
      case FetchedPicture::Outcome::kFetched:
        (void)later_->MoveAway(paths.pictures[picture.index]);  // else the rename replaces it
        if (!PlaceHeldFile(picture.held, paths.pictures[picture.index]).ok()) {
          ctx_.log.AddLogLine("ERROR: Download Picture " + remote);
        }
        picture.held.clear();
        return;
    }
  }

  void Refresh(const UsableLine& line, bool copyIntoGame) {
    const ModPaths& p = *line.paths;
    const std::string& name = line.mod.name;
    Touch(p.id);

    Status removed = removal_.resetInGame(ctx_, folders_, p.id);
    // The old package and files leave their places in one rename each; a
    // thread of their own deletes them while the update goes on.
    if (removed.ok()) removed = removal_.removeFromMirror(ctx_, folders_, p.id, &*later_);
    if (!removed.ok()) ctx_.log.AddLogLine("ERROR: Download File" + name + ": " + removed.error().message);

    bool failed = !removed.ok();
    // The archive and pictures came ahead into temporary files; they take
    // their places now, in the order the steps have always had.
    FetchedMod fetched = fetch_.Take(p);
    Status archive = fetched.archive;
    if (archive.ok()) archive = PlaceHeldFile(fetched.archiveHeld, p.zip);
    fetched.archiveHeld.clear();
    if (archive.ok()) {
      StepDatabaseProgress();
    } else {
      ctx_.log.AddLogLine("ERROR: Download File" + name + ": " + archive.error().message);
      failed = true;
    }
    if (Status s = Unpack(p); !s.ok()) {
      ctx_.log.AddLogLine("ERROR: Extract File" + name + ": " + s.error().message);
      failed = true;
    }

    // A missing second picture means there is no third (the fetch asked so).
    for (FetchedPicture& picture : fetched.pictures) PlacePicture(p, picture);
    DiscardFetched(fetched);

    std::error_code ec;
    if (copyIntoGame && fs::is_directory(p.package, ec)) {
      if (Status s = CopyIntoGame(p); !s.ok()) {
        ctx_.log.AddLogLine("ERROR: Copy Mod into Game: " + name + " (" + s.error().message + ")");
        failed = true;
      }
    }
    if (failed) host_.ModUpdateFailed(p.id);
  }

  // The archive in ZIP\ into DataDir; a missing, refused or damaged archive
  // fails (and is gone afterwards).
  Status Unpack(const ModPaths& p) {
    if (!IsFile(p.zip)) return MakeError("the archive is missing");
    return UnpackServerArchive(folders_.dataDir, p.zip, ArchiveLayout::Mod(p.id), &*later_);
  }

  // The package over the game folder, planned from its file list record.
  Status CopyIntoGame(const ModPaths& p) {
    LineList record;
    if (IsFile(p.infFiles)) {
      if (Status s = record.Load(p.infFiles); !s.ok()) return s;
    }
    auto plan = PlanPackageCopy(p.package, folders_.gameDir, record.lines());
    if (!plan.ok()) return plan.error();
    return CopyPackage(plan.value(), {});
  }

  Status SearchNewMods() {
    ctx_.log.AddLogLine("INFO: Search for new Mods");
    bool predownload = false;
    LineList list;
    host_.RunOnUiThread([&] {
      predownload = host_.PredownloadModsOnStartup();
      if (predownload) list = ctx_.state.LocalModList;
    });
    if (predownload) {
      // Most normal mods are in the mirror already: their archives are
      // looked up in a listing of the folder taken now.
      archives_.emplace(folders_.dataDir, PathJoiner::Spelling::kExact, PathJoiner::Lookup::kListings);
      for (const auto& line : list) {
        if (ctx_.Stopping()) return Stopped();
        PredownloadLine(line);
        StepDatabaseProgress();
      }
    }

    host_.RunOnUiThread([&] {
      const std::string& text = ctx_.state.UpToDateText;
      host_.SetDatabaseStatus(text.empty() ? std::string(kBuiltinUpToDateText) : text, kUpToDateColour);
    });
    ctx_.log.AddLogLine("INFO: Search for new Mods Finish");
    host_.FillDatabaseProgress();

    host_.SetStartGameEnabled(true);
    AppContext& ctx = ctx_;
    CatalogueHost& host = host_;
    host_.StartWorker("xvmback", [&ctx, &host] { (void)XvmBack(ctx, host); });
    host_.SetConfigCommandsEnabled(true);
    return {};
  }

  // Fetches a normal mod that is not in the mirror yet; failures are logged.
  void PredownloadLine(const std::string& line) {
    const auto fields = SplitFields(line);
    if (fields.size() < 5) {
      if (reported_.insert(line).second) ctx_.log.AddLogLine("ERROR: Mod list line skipped: " + line);
      return;
    }
    if (OptionalFlagByName(fields) != std::optional<std::string>("NEIN")) return;
    if (!IsValidModId(fields[1])) {
      if (reported_.insert(line).second) LogRefusedId(ctx_.log, fields[1]);
      return;
    }
    // Most normal mods are in the mirror already: look at the archive alone first.
    if ((touched_.contains(fields[1]) ? *mirror_ : *archives_).HoldsFile("ZIP\\" + fields[1] + ".zip")) return;
    auto paths = MirrorPathsFor(*mirror_, fields[1]);
    if (!paths.ok()) {
      if (reported_.insert(line).second) LogRefused(fields[1], paths.error());
      return;
    }
    const ModPaths& p = *paths;
    if (IsFile(p.zip)) return;
    Result<bool> present = ServerFilePresent(conn_, ModArchiveName(p.id));
    if (!present.ok()) {
      ctx_.log.AddLogLine("ERROR: Download File" + fields[0] + ": " + present.error().message);
      host_.ModUpdateFailed(p.id);
      return;
    }
    if (!present.value()) return;
    Touch(p.id);
    if (Status s = Fetch(ModArchiveName(p.id), p.zip); !s.ok()) {
      ctx_.log.AddLogLine("ERROR: Download File" + fields[0] + ": " + s.error().message);
      host_.ModUpdateFailed(p.id);
      return;
    }
    for (int i = 0; i < 3; ++i) FetchPictureIfPresent(p, i);
    if (Status s = Unpack(p); !s.ok()) {
      ctx_.log.AddLogLine("ERROR: Extract File" + fields[0] + ": " + s.error().message);
      host_.ModUpdateFailed(p.id);
    }
  }

  AppContext& ctx_;
  CatalogueHost& host_;
  const ModRemoval& removal_;
  FtpConnection& conn_;
  LineList localList_, serverList_;
  Folders folders_;  // taken once: every step of the update works in the same folders
  // The mirror folders in DataDir, checked once for the whole update.
  std::optional<PathJoiner> mirror_;
  // The same folders as listed when the update began: for the mods it has
  // not touched (Touch) yet.
  std::optional<PathJoiner> unchanged_;
  std::unordered_set<std::string> touched_;
  // The archive folder as listed when the pre-download began.
  std::optional<PathJoiner> archives_;
  ModFetchAhead fetch_{conn_, PictureRule::kSecondGatesThird};
  // Deletes what the update replaces; it finishes when the run ends.
  std::optional<DeferredRemoval> later_;
  std::vector<std::optional<UsableLine>> serverLines_, localLines_;
  std::unordered_map<std::string, std::vector<std::size_t>> serverById_;
  std::unordered_set<std::string> kept_;
  std::set<std::string> reported_;
  int position_ = 0;
};

}  // namespace

Status ModUpdate(AppContext& ctx, CatalogueHost& host, const ModRemoval& removal) {
  return ModUpdateRun(ctx, host, removal).Run();
}

void OnDatabaseUpdateTimer(AppContext& ctx, CatalogueHost& host, ModRemoval removal) {
  ctx.log.AddLogLine("INFO: Mod update Start");
  host.StartWorker("ModUpdate", [&ctx, &host, removal = std::move(removal)] { (void)ModUpdate(ctx, host, removal); });
}

}  // namespace pallax
