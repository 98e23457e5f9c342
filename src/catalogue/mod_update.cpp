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
#include "catalogue/mod_switch.h"
#include "catalogue/package_copy.h"
#include "catalogue/xvm_restore.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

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

  // A server list cut off inside a line, or one without a mod line while
  // the local list has mods (an error page, an empty or blank file), is no
  // catalogue: nothing is removed on its word.
  Status CheckServerList() {
    const char* why = nullptr;
    if (serverList_.endsInsideLine()) {
      why = kServerListCut;
    } else if (!HasModLine(serverList_) && HasModLine(localList_)) {
      why = serverList_.empty() ? kServerListEmpty : kServerListBroken;
    }
    if (why == nullptr) return {};
    ctx_.log.AddLogLine(why);
    return MakeError(why);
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

  // The server list becomes the local list in one step. A mod whose refresh
  // failed keeps its old line, so the next update tries again.
  Status AdoptServerList() {
    Status adopted;
    host_.RunOnUiThread([&] {
      const fs::path path = LocalModListPath(ctx_.state.DataDir);
      LineList next = ctx_.state.ServerModList;
      if (!keptOld_.empty()) KeepOldLines(next);
      // The local list read at the start is the one to write: the file stays as it is.
      if (ctx_.state.LocalModList == next && IsFile(path)) return;
      adopted = next.Save(path);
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

  // Every line of list whose mod kept its old version becomes that mod's
  // line of the old local list.
  void KeepOldLines(LineList& list) const {
    for (std::string& line : list) {
      auto mod = ParseModLine(line);
      if (!mod || !keptOld_.contains(mod->id)) continue;
      for (std::size_t i = 0; i < localLines_.size() && i < localList_.size(); ++i) {
        if (localLines_[i] && localLines_[i]->mod.id == mod->id) {
          line = localList_[i];
          break;
        }
      }
    }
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

  // The log line of a picture that was not fetched; true when it was.
  bool PictureFetched(const ModPaths& paths, const FetchedPicture& picture) {
    const std::string remote = ModPictureName(paths.id, picture.index);
    switch (picture.outcome) {
      case FetchedPicture::Outcome::kNotOnServer:
        return false;
      case FetchedPicture::Outcome::kSizeFailed:
        ctx_.log.AddLogLine("ERROR: Download Picture " + remote + " (" + picture.error + ")");
        return false;
      case FetchedPicture::Outcome::kFetchFailed:
        ctx_.log.AddLogLine("ERROR: Download Picture " + remote);
        return false;
      case FetchedPicture::Outcome::kFetched:
        return true;
    }
    return false;
  }

  // The new version is fetched, checked and unpacked beside the old one,
  // which stays whole in the mirror and in the game until then; the switch
  // puts it in place, or puts the old one back when a step fails. A mod
  // that keeps its old version keeps its old list line too.
  void Refresh(const UsableLine& line, bool copyIntoGame) {
    const ModPaths& p = *line.paths;
    const std::string& name = line.mod.name;
    Touch(p.id);

    FetchedMod fetched = fetch_.Take(p);
    auto keepOld = [&] {
      DiscardFetched(fetched);
      keptOld_.insert(p.id);
      host_.ModUpdateFailed(p.id);
    };
    if (!fetched.archive.ok()) {
      ctx_.log.AddLogLine("ERROR: Download File" + name + ": " + fetched.archive.error().message);
      keepOld();
      return;
    }
    StepDatabaseProgress();
    auto staged = StageServerArchive(folders_.dataDir, fetched.archiveHeld, ArchiveLayout::Mod(p.id),
                                     {p.package, p.zip, p.infInfo, p.infFiles, p.infActive, p.opt, p.opt2});
    fetched.archiveHeld.clear();  // deleted by the stage when it failed, else the staged archive's
    if (!staged.ok()) {
      ctx_.log.AddLogLine("ERROR: Extract File" + name + ": " + staged.error().message);
      keepOld();
      return;
    }
    NewModVersion next;
    next.archive = std::move(staged).value();
    next.archiveHeld = next.archive.zip();
    // A missing second picture means there is no third (the fetch asked so).
    for (FetchedPicture& picture : fetched.pictures) {
      if (PictureFetched(p, picture)) next.pictures.emplace_back(picture.held, p.pictures[picture.index]);
      picture.held.clear();
    }

    ModSwitchGame game;
    if (copyIntoGame) {
      game.gameDir = folders_.gameDir;
      game.resetOld = [&] { return removal_.resetInGame(ctx_, folders_, p.id); };
    }
    if (Status s = SwitchModVersion(folders_.dataDir, p, std::move(next), game, &*later_); !s.ok()) {
      ctx_.log.AddLogLine("ERROR: Update of " + name + " failed (" + s.error().message + ")" +
                          (s.error().code == kSwitchPending ? "" : ": the version before it stays"));
      keepOld();
    }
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
  // Mods whose refresh failed: they keep their old version and list line.
  std::unordered_set<std::string> keptOld_;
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
