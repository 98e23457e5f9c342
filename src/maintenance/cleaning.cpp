/*
 * Carries a cleaning from the button press to the final message. PressStartCleaning checks and
 * asks on the user-interface thread, then hands RunCleaning to a worker. That one fetches its
 * inputs through the user-interface thread, takes CleaningLocks, lets PlanCleaning turn the
 * options into checked paths, and has CleaningRun delete what the plan lists. Planning is complete
 * before the first deletion, and the plan stays constant while the steps run. An error returned by
 * a step travels up as a Status and stops the steps after it. SetModFoldersAside shares the checks
 * and locks but moves folders instead of deleting them.
 */
#include "maintenance/cleaning.h"

#include <system_error>

#include "catalogue/consistency_scan.h"
#include "catalogue/mirror.h"
#include "catalogue/xvm_restore.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "install/saved_config.h"
#include "platform/platform.h"
#include "remote/server_files.h"

namespace pallax {

namespace {

constexpr const char* kMapArchive = "MAP.zip";
constexpr const char* kMirrorFolders[] = {"ZIP", "INF_INFO", "INF_FILES", "INF_ACTIVE", "Files"};
// IMG is in this list but not in kMirrorFolders: a reset makes sure the folder exists, while its
// pictures are deleted only when the pictures option is chosen too.
constexpr const char* kMirrorFoldersMadeAgain[] = {"IMG", "ZIP", "INF_INFO", "INF_FILES", "INF_ACTIVE", "Files"};
constexpr const char* kResetFiles[] = {kLocalModListName, kServerModListFile, kCategoryListFile,
                                       kServerSettingsFile};

bool Present(const fs::path& p) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present and gets deleted.
  return fs::exists(fs::symlink_status(p, ec));
}

// Deletes a target when it is there; a link goes, never what it points to.
Status DeleteIfPresent(const fs::path& p) { return Present(p) ? platform::RemoveTree(p) : Status(); }

// A target below root for deletion; a refusal names the path.
Result<fs::path> Target(const fs::path& root, const std::string& rel) {
  auto p = JoinUnderRootForRemoval(root, rel);
  if (!p.ok()) return MakeError("Refused path " + rel + " below " + PathText(root) + ": " + p.error().message);
  return p;
}

// Resolves links and dots; the path as given when that fails.
fs::path RealPath(const fs::path& p) {
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts do not exist, which plain canonical
  // would refuse.
  fs::path real = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : real;
}

// The cleaning's steps over one plan, with their log lines and messages.
class CleaningRun {
 public:
  CleaningRun(AppContext& ctx, MaintenanceHost& host, const CleaningPlan& plan)
      : ctx_(ctx), host_(host), plan_(plan) {}

  Status FolderStep() {
    if (plan_.mods) {
      if (Present(*plan_.mods)) {
        // A failure here ends the whole step: res_mods stays as it is and the version folders are
        // not made again.
        if (Status s = platform::RemoveTree(*plan_.mods); !s.ok()) return s;
        ctx_.log.AddLogLine("INFO: \\Mods deleted");
      }
    } else {
      ctx_.log.AddLogLine("INFO: \\Mods was not deleted, because User Settings.");
      ctx_.Inform(kTextModsNotDeleted);
    }
    if (plan_.resMods) {
      if (Present(*plan_.resMods)) {
        if (Status s = platform::RemoveTree(*plan_.resMods); !s.ok()) return s;
        ctx_.log.AddLogLine("INFO: \\res_mods deleted");
      }
    } else {
      ctx_.log.AddLogLine("INFO: \\Res_mods was not deleted, because User Settings.");
      ctx_.Inform(kTextResModsNotDeleted);
    }
    // The game finds its version folders again; failures are ignored. They
    // are found after the deletions, through whatever is there now.
    for (const char* top : {"mods", "res_mods"}) {
      // With the version folder "1.2" this gives "mods\1.2"; with none set, just "mods". The
      // folders are made even when their deletion was switched off.
      const std::string rel =
          std::string(top) + (plan_.gameVersionDir.empty() ? "" : "\\" + plan_.gameVersionDir);
      auto folder = JoinUnderRootNoCase(plan_.gameDir, rel);
      if (!folder.ok()) {
        LogRefusedPath(ctx_.log, rel, folder.error());
        continue;
      }
      std::error_code ec;
      fs::create_directories(*folder, ec);
    }
    return {};
  }

  Status FileStep() {
    // A python.log that cannot be deleted is logged and passed over, unlike the targets below,
    // whose failure ends the step.
    if (plan_.pythonLog && !DeleteIfPresent(*plan_.pythonLog).ok()) {
      ctx_.log.AddLogLine("ERROR: Cant delete Python.log! Protected?");
    }
    for (const auto* target : {&plan_.xvmLog, &plan_.screenshots, &plan_.replays}) {
      // The first star reaches the optional in the plan, the second the path inside it. An unset
      // optional means the option is off.
      if (!*target) continue;
      if (Status s = DeleteIfPresent(**target); !s.ok()) return s;
    }
    if (plan_.options.pallaxConfigs) {
      for (const auto& folder : plan_.pallaxConfigs) {
        if (Status s = DeleteIfPresent(folder); !s.ok()) return s;
      }
      ctx_.log.AddLogLine("INFO: Configs deleted");
    }
    // cachesSkipped is set whenever the settings folder was refused, so the option is tested as
    // well; otherwise a user who did not choose the caches would get the warning.
    if (plan_.options.gameCaches && plan_.cachesSkipped) {
      const std::string text = "Game caches not deleted: " + *plan_.cachesSkipped;
      ctx_.log.AddLogLine("WARNING! " + text);
      ctx_.Inform(text);
    } else if (plan_.options.gameCaches) {
      // Emptied without a message on failure; a missing one is not made.
      for (const auto& cache : plan_.caches) {
        if (!Present(cache)) continue;
        (void)platform::RemoveTree(cache);
        std::error_code ec;
        fs::create_directories(cache, ec);
      }
      ctx_.log.AddLogLine("INFO: Caches deleted");
    }
    return {};
  }

  Status PictureStep() {
    // The list is empty unless the pictures option was chosen; the image folder is made in both
    // cases.
    for (const auto& target : plan_.pictures) {
      if (Status s = DeleteIfPresent(target); !s.ok()) return s;
    }
    std::error_code ec;
    fs::create_directories(plan_.imageFolder, ec);
    return {};
  }

  Status ResetStep() {
    for (const auto& target : plan_.resetDeletions) {
      // Deletions come first because the folders made below bear names from this same list; the
      // other order would remove them again.
      if (Status s = DeleteIfPresent(target); !s.ok()) return s;
    }
    for (const auto& folder : plan_.resetFolders) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      // A folder missing after a reset is an error here, whereas the folder and picture steps
      // ignore a failed creation.
      if (ec) return MakeError("Cannot create " + PathText(folder) + ": " + ec.message());
    }
    return {};
  }

  Status Execute() {
    using Step = Status (CleaningRun::*)();
    const Step steps[] = {&CleaningRun::FolderStep, &CleaningRun::FileStep, &CleaningRun::PictureStep};
    int position = 0;
    for (Step step : steps) {
      if (Status s = (this->*step)(); !s.ok()) return s;
      // The three steps move the bar to 1, 2 and 3 of 4; RunCleaning sets 4 at its end. A failed
      // step leaves the bar where it was.
      host_.SetMaintenanceProgressPosition(++position);
    }
    if (plan_.reset) {
      if (Status s = ResetStep(); !s.ok()) return s;
    }
    return {};
  }

 private:
  AppContext& ctx_;
  MaintenanceHost& host_;
  const CleaningPlan& plan_;
};

// The values a cleaning works on, read on the user-interface thread.
struct CleaningInputs {
  fs::path gameDir, dataDir;
  std::string gameVersionDir;
};

CleaningInputs ReadInputs(AppContext& ctx, MaintenanceHost& host) {
  CleaningInputs in;
  // The lambda fills a local by reference, so this relies on RunOnUiThread returning after the
  // lambda has run. The copies let the worker go on without touching ctx.state for these values.
  host.RunOnUiThread([&] {
    in.gameDir = ctx.state.GameDir;
    in.dataDir = ctx.state.DataDir;
    in.gameVersionDir = ctx.state.GameVersionDir;
  });
  return in;
}

// Refusals before anything is asked or deleted; false after telling the user.
bool MayClean(AppContext& ctx, MaintenanceHost& host, const fs::path& gameDir) {
  // PlanCleaning repeats this check on the worker, because the confirmation and the wait for the
  // locks lie between the two.
  if (Status root = CheckCleaningRoot(gameDir); !root.ok()) {
    ctx.log.AddLogLine(std::string("ERROR: ") + kTextCleaningRefused + root.error().message);
    ctx.ShowError(kTextCleaningRefused + root.error().message);
    return false;
  }
  if (host.GameRunning()) {
    ctx.log.AddLogLine(std::string("ERROR: ") + kTextCleaningRefused + kTextGameRunning);
    ctx.Inform(kTextGameRunning);
    return false;
  }
  return true;
}

}  // namespace

// The order is fixed: database, pictures, markers. Locks already taken are held while waiting for
// the next, so code that needs several of them has to take them in the same order or both sides
// can block for good. They are owned by the thread that runs this constructor, which must also be
// the one to destroy the object.
CleaningLocks::CleaningLocks(AppContext& ctx) {
  // Each is taken at once when it is free; otherwise the wait is logged first.
  auto announce = [&](const char* what) { ctx.log.AddLogLine(std::string("INFO: Cleaning waits for the ") + what); };
  database_ = ctx.databaseConn.TryLock();
  if (!database_.owns_lock()) {
    announce("database update");
    database_ = ctx.databaseConn.Lock();
  }
  pictures_ = ctx.pictureConn.TryLock();
  if (!pictures_.owns_lock()) {
    announce("picture download");
    pictures_ = ctx.pictureConn.Lock();
  }
  markers_ = TryLockMarkerFolder();
  if (!markers_.owns_lock()) {
    announce("consistency scan");
    markers_ = LockMarkerFolder();
  }
}

Status CheckCleaningRoot(const fs::path& gameDir) {
  if (gameDir.empty()) return MakeError("no game folder is set");
  const std::string shown = PathText(gameDir);
  if (!gameDir.is_absolute()) return MakeError("the game folder " + shown + " is not an absolute path");
  std::error_code ec;
  if (!fs::is_directory(gameDir, ec)) return MakeError("the game folder " + shown + " does not exist");
  const fs::path real = RealPath(gameDir);
  // Comparing resolved paths catches detours: "/home/me/games/.." becomes "/home/me" and is
  // refused as the home folder, and a link to "/" is refused as the root.
  if (real == real.root_path()) return MakeError("the game folder " + shown + " is the root folder");
  const fs::path home = platform::ExpandEnvironment("%USERPROFILE%");
  if (!home.empty() && real == RealPath(home)) return MakeError("the game folder " + shown + " is the home folder");
  return {};
}

Result<CleaningPlan> PlanCleaning(const fs::path& gameDir, const fs::path& dataDir, const fs::path& settingsFolder,
                                  const std::string& gameVersionDir, const CleaningOptions& options) {
  // One refused target fails the whole plan, so a bad path shows up while nothing has been deleted
  // yet.
  if (Status root = CheckCleaningRoot(gameDir); !root.ok()) return root.error();
  if (dataDir.empty()) return MakeError("no data folder");
  CleaningPlan plan;
  plan.gameDir = gameDir;
  plan.gameVersionDir = gameVersionDir;
  plan.options = options;
  plan.reset = options.pallaxDownloadContent;

  auto add = [](const fs::path& root, const std::string& rel, auto& into) -> Status {
    auto target = Target(root, rel);
    if (!target.ok()) return target.error();
    // The target type decides at compile time: a list gets the path appended, a single optional is
    // assigned. That lets one helper serve the game files and the folder lists.
    if constexpr (std::is_same_v<std::decay_t<decltype(into)>, std::vector<fs::path>>) {
      into.push_back(std::move(target).value());
    } else {
      into = std::move(target).value();
    }
    return {};
  };
  struct GameTarget {
    bool on;
    const char* rel;
    std::optional<fs::path>* into;
  };
  const GameTarget gameTargets[] = {{options.mods, "mods", &plan.mods},
                                    {options.resMods, "res_mods", &plan.resMods},
                                    {options.pythonLog, "python.log", &plan.pythonLog},
                                    {options.xvmLog, "xvm.log", &plan.xvmLog},
                                    {options.screenshots, "screenshots", &plan.screenshots},
                                    {options.replays, "replays", &plan.replays}};
  for (const auto& t : gameTargets) {
    if (!t.on) continue;
    if (Status s = add(gameDir, t.rel, *t.into); !s.ok()) return s.error();
  }
  if (options.pallaxConfigs) {
    for (const char* rel : {kXvmBackupFolder, kConfigsFolder}) {
      if (Status s = add(dataDir, rel, plan.pallaxConfigs); !s.ok()) return s.error();
    }
  }
  // An empty settingsFolder is how RunCleaning says that the caches must be left alone; the plan
  // then holds no cache paths.
  if (options.gameCaches && !settingsFolder.empty()) {
    for (const char* rel : kGameCacheFolders) {
      if (Status s = add(settingsFolder, rel, plan.caches); !s.ok()) return s.error();
    }
  }
  if (options.pictures) {
    for (const char* rel : {"IMG", kMapArchive}) {
      if (Status s = add(dataDir, rel, plan.pictures); !s.ok()) return s.error();
    }
  }
  auto image = JoinUnderRoot(dataDir, "IMG");
  if (!image.ok()) return image.error();
  plan.imageFolder = std::move(image).value();
  if (plan.reset) {
    for (const char* rel : kMirrorFolders) {
      if (Status s = add(dataDir, rel, plan.resetDeletions); !s.ok()) return s.error();
    }
    for (const char* rel : kResetFiles) {
      if (Status s = add(dataDir, rel, plan.resetDeletions); !s.ok()) return s.error();
    }
    for (const char* rel : kMirrorFoldersMadeAgain) {
      if (Status s = add(dataDir, rel, plan.resetFolders); !s.ok()) return s.error();
    }
  }
  return plan;
}

Result<fs::path> SettingsFolderWithoutLinks(const platform::UserSettingsPlace& place) {
  // Purely textual: base "/a" and folder "/a/b/c" give "b/c", while folder "/x" gives "../x" and
  // is refused. An empty base needs its own test, since a relative folder would come through
  // unchanged.
  const fs::path rel = place.folder.lexically_relative(place.base);
  if (place.base.empty() || rel.empty() || *rel.begin() == "..") {
    return MakeError(PathText(place.folder) + " is not below " + PathText(place.base));
  }
  fs::path way = place.base;
  for (const auto& part : rel) {
    if (part == ".") continue;
    way /= part;
    std::error_code ec;
    const auto status = fs::symlink_status(way, ec);
    if (fs::is_symlink(status)) return MakeError(PathText(way) + " is a link");
    // Below a part that does not exist there can be no link, so the walk may stop.
    if (!fs::exists(status)) break;
  }
  return place.folder;
}

bool PressStartCleaning(AppContext& ctx, MaintenanceHost& host, const CleaningOptions& options) {
  if (!options.AnyChecked()) {
    ctx.Inform(ctx.state.MessageText(kMsgNothingForCleaning));
    host.ShowCleaningSettings();
    return false;
  }
  if (!MayClean(ctx, host, ctx.state.GameDir)) return false;
  if (!ctx.Confirm(ctx.state.MessageText(kMsgStartCleaning))) {
    ctx.log.AddLogLine("INFO: Cleaning aborted");
    host.SetMaintenanceProgressPosition(0);
    host.SetMaintenanceStatus(kTextCleaningAborted);
    return false;
  }
  host.SetMaintenanceStatus(kTextCleaning);
  host.SetMaintenanceProgressPosition(0);
  host.SetMaintenanceProgressMaximum(4);
  ctx.log.AddLogLine("INFO: Cleaning begin for Directory: " + PathText(ctx.state.GameDir));
  // Disabled before the worker starts, so that the window takes no clicks meanwhile; RunCleaning
  // enables it again on success and on failure.
  ctx.Ui().SetMainWindowEnabled(false);
  // The options are copied because the worker outlives this call; ctx and host are held by
  // reference and must live until the worker has ended.
  host.StartWorker("cleaning", [&ctx, &host, options] { host.CleaningEnded(RunCleaning(ctx, host, options)); });
  return true;
}

Status RunCleaning(AppContext& ctx, MaintenanceHost& host, const CleaningOptions& options) {
  const CleaningInputs in = ReadInputs(ctx, host);
  Status done;
  bool reset = false;
  {
    // The locks end with this block, before the message boxes and the scan below. Held longer,
    // they would keep other workers waiting for the user's click, and the new scan waiting for the
    // marker folder.
    CleaningLocks locks(ctx);
    // The caches are emptied only inside a settings folder reached without a link.
    Result<fs::path> settings = SettingsFolderWithoutLinks(platform::GameUserSettingsPlace(in.gameDir));
    auto plan =
        PlanCleaning(in.gameDir, in.dataDir, settings.ok() ? settings.value() : fs::path(), in.gameVersionDir, options);
    // Keeps the reason for the refused folder, so that FileStep can tell the user why the caches
    // stayed; the rest of the cleaning goes on.
    if (plan.ok() && !settings.ok()) plan->cachesSkipped = settings.error().message;
    done = plan.ok() ? CleaningRun(ctx, host, *plan).Execute() : Status(plan.error());
    // Copied out because the plan is gone once the block ends.
    reset = plan.ok() && plan->reset;
  }
  if (!done.ok()) {
    ctx.log.AddLogLine("ERROR: " + done.error().message);
    ctx.ShowError(done.error().message);
    ctx.Ui().SetMainWindowEnabled(true);
    return done;
  }
  // After a reset the program closes, so no scan is started; the message comes first and tells the
  // user to restart.
  if (reset) {
    ctx.log.AddLogLine("INFO: Pallax DLC deleted");
    ctx.Inform(kTextRestartAfterReset);
    host.CloseMainWindowSoon();
    host.SetMaintenanceProgressPosition(4);
  } else {
    ctx.log.AddLogLine("INFO: Pallax DLC, NOT DELETED! (Check the cleaning Options)");
    host.StartConsistencyScan();
    ctx.Inform(ctx.state.MessageText(kMsgFinished));
    host.SetMaintenanceProgressPosition(4);
    ctx.log.AddLogLine("INFO: Cleaning finished");
  }
  host.SetMaintenanceStatus(kTextCleaningFinished);
  ctx.Ui().SetMainWindowEnabled(true);
  return {};
}

Result<std::vector<FolderAside>> SetModFoldersAside(AppContext& ctx, MaintenanceHost& host) {
  const CleaningInputs in = ReadInputs(ctx, host);
  // The user has already been told the reason by MayClean; this error is for the caller.
  if (!MayClean(ctx, host, in.gameDir)) return MakeError("the game folder was not cleaned");
  CleaningLocks locks(ctx);
  // The locks are released after the move has returned, so no other holder of them works in the
  // folders meanwhile.
  return MoveModFoldersAside(ctx.log, in.gameDir, in.gameVersionDir);
}

}  // namespace pallax
