/*
 * Downloads the queued mods, copies them into the game folder and does the follow-up work.
 * PressInstallMods readies the window and starts a worker, which runs one Run object: Execute
 * takes a snapshot of the queues and folders, Transfers works with the server and copies packages
 * while it holds the main connection, and Finish empties the queues and then reports, restores or
 * starts what was asked for. A failed archive or picture download ends the run, whereas a failed
 * copy into the game is logged and the next mod follows.
 */
#include "install/install_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "catalogue/archive_unpack.h"
#include "catalogue/browser.h"
#include "catalogue/mirror.h"
#include "catalogue/mod_switch.h"
#include "catalogue/xvm_restore.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "core/stop_point.h"
#include "install/player_backups.h"
#include "install/saved_config.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

constexpr const char* kThreadName = "downloadandinstallmods";


// The state one run works on.
class Run {
 public:
  Run(AppContext& ctx, InstallHost& host) : ctx_(ctx), host_(host), conn_(ctx.mainConn) {}

  Status Execute() {
    // The queues are copied so that the run works on fixed lists. The members are used right after
    // the call, so RunOnUiThread has to return after the work is done, not before.
    host_.RunOnUiThread([&] {
      downloads_ = ctx_.state.DownloadQueue;
      copies_ = ctx_.state.CopyQueue;
      configLoad_ = ctx_.state.ConfigLoadPending;
      const Folders folders = ctx_.state.FoldersNow();
      dataDir_ = folders.dataDir;
      gameDir_ = folders.gameDir;
      // Without a value from the field the game folder itself is used. The XVM restores take this
      // path, while the package copies take gameDir_.
      gameDirField_ = host_.GameDirField().value_or(folders.gameDir);
    });
    progressMax_ = static_cast<int>(downloads_.size() + copies_.size());

    Status result = Transfers();
    // Finish is skipped after a failed transfer, so this run then leaves the queues as they are.
    if (result.ok()) result = Finish();
    if (!result.ok()) {
      ctx_.Ui().SetMainWindowEnabled(true);
      ctx_.log.AddExtendedLogLine("Exception: DownloadandInstall Thread");
    }
    // Uses the snapshot, since Finish clears ConfigLoadPending in the shared state before the run
    // gets here.
    if (configLoad_) EndConfigurationLoadRun(ctx_, host_, result);
    // Closing the main window when asked to, also after a failure.
    bool close = false;
    host_.RunOnUiThread([&] {
      close = ctx_.state.CloseAfterInstall;
      ctx_.state.CloseAfterInstall = false;
    });
    if (close) host_.CloseMainWindowSoon();
    return result;
  }

 private:
  // Everything that uses the server, with the main connection held: the
  // downloads, the copies into the game, the game's mod settings file.
  Status Transfers() {
    if (!conn_.Connected() && !ConnectServer(ctx_)) return MakeError("no connection to the server");
    // Held until Transfers returns, so it also covers the local copies, and released before Finish
    // starts.
    auto lock = conn_.Lock();
    // A program that is closing stops between mods (its transfers end at once).
    const Status stopped = MakeError("the program is closing");
    for (const std::string& id : downloads_) {
      if (ctx_.Stopping()) return stopped;
      if (Status s = DownloadMod(id); !s.ok()) return s;
    }
    for (const std::string& id : copies_) {
      if (ctx_.Stopping()) return stopped;
      Advance();
      auto paths = MirrorPathsFor(dataDir_, id);
      if (!paths.ok()) {
        LogRefusedId(ctx_.log, id);
        continue;
      }
      (void)UnpackArchiveWithoutPackage(ctx_, dataDir_, *paths);
      std::error_code ec;
      // The result of the unpacking is ignored because this test decides: with no package folder,
      // whatever the reason, the mod is logged and skipped.
      if (!fs::is_directory(paths->package, ec)) {
        ctx_.log.AddLogLine("Mod directory missed " + id);
        continue;
      }
      InstallPackage(*paths, "N");
    }
    host_.SetInstallProgressPosition(progressMax_);
    ModSettings();
    return {};
  }

  // A mod begins: the bar shows the mods done so far, so a single mod does
  // not show a full bar before anything happened.
  void Advance() {
    // The position is shown before it is raised: with two mods the bar gets 0, then 1, and
    // Transfers sets 2 at the end.
    host_.SetInstallProgressPosition(std::min(position_, progressMax_));
    ++position_;
    ctx_.Ui().SetMainWindowEnabled(false);
  }

  // The download of one mod: archive, pictures and extraction into DataDir.
  Status DownloadMod(const std::string& id) {
    Advance();
    ctx_.log.AddExtendedLogLine("INFO: 0 - " + id);
    auto pathsResult = MirrorPathsFor(dataDir_, id);
    if (!pathsResult.ok()) {
      LogRefusedId(ctx_.log, id);
      return {};
    }
    const ModPaths& paths = pathsResult.value();
    const std::string zipName = ModArchiveName(id);

    const std::int64_t size = ServerFileSizeOrZero(conn_, zipName);
    ctx_.Ui().SetTransferMax(size);
    host_.SetContentLabel("Content to Download: " + MegabytesText(size) + " MB");

    if (Status s = FetchModIntoMirror(ctx_, conn_, dataDir_, paths); !s.ok()) return s;

    std::error_code dirEc;
    if (fs::is_directory(paths.package, dirEc)) InstallPackage(paths, "O");
    return {};
  }

  // Copies a package into the game; a failure is logged and the run goes on.
  void InstallPackage(const ModPaths& paths, const char* kind) {
    LineList record;
    std::error_code ec;
    Status st;
    // Without a record file the list stays empty and st stays ok; a record that cannot be loaded
    // becomes the plan's error, so nothing is copied.
    if (fs::is_regular_file(paths.infFiles, ec)) st = record.Load(paths.infFiles);
    Result<PackageCopyPlan> plan = st.ok() ? PlanPackageCopy(paths.package, gameDir_, record.lines())
                                           : Result<PackageCopyPlan>(st.error());
    if (plan.ok()) {
      const std::string& id = paths.id;
      GameCopyNote note(dataDir_, id, gameDir_, plan.value());
      st = CopyPackage(plan.value(), [&](std::size_t done, std::size_t total) { host_.CopyProgress(id, done, total); });
    } else {
      st = plan.error();
    }
    if (st.ok()) {
      ctx_.log.AddLogLine("INFO: installed " + paths.id);
      return;
    }
    ctx_.log.AddLogLine("ERROR: " + st.error().message);
    ctx_.log.AddLogLine(std::string("ERROR: Copy ") + kind + "-Files to " + PathText(gameDir_));
    // Frees the window although the run goes on; Advance disables it again when another mod
    // follows.
    ctx_.Ui().SetMainWindowEnabled(true);
  }

  // The game's mod settings file follows the server; failures are ignored.
  void ModSettings() {
    ctx_.log.AddExtendedLogLine("INFO: 809");
    const fs::path folder = platform::GameUserSettingsFolder(gameDir_);
    const fs::path local = folder / kModSettingsFileName;
    // There are three outcomes: a positive size downloads the file, a size of 0 moves the local
    // copy away, and a failed query leaves the local copy untouched, since nothing is then known
    // about the server's file.
    Result<std::int64_t> size = conn_.Size(kModSettingsFileName);
    std::error_code ec;
    if (size.ok() && size.value() > 0) {
      ctx_.log.AddExtendedLogLine("INFO: 810");
      fs::create_directories(folder, ec);
      if (DownloadFile(conn_, kModSettingsFileName, local).ok()) ctx_.log.AddExtendedLogLine("INFO: 811");
    } else if (size.ok() && ExistsAndNotFolder(local)) {
      // The server has none: the player's file leaves the game's way but is kept.
      auto kept = MoveIntoBackups(dataDir_, local);
      if (kept.ok()) {
        ctx_.log.AddLogLine("INFO: The server has no " + std::string(kModSettingsFileName) +
                            ": the game's copy moved to " + PathText(kept.value()));
      } else {
        ctx_.log.AddLogLine("ERROR: " + kept.error().message);
      }
    }
    ctx_.log.AddExtendedLogLine("INFO: 812");
  }

  // After the transfers: empties the queues, then either reports the end and
  // starts the consistency scan or restores a loaded configuration, then
  // restores XVM for its settings window and starts the game when asked to.
  Status Finish() {
    bool configLoad = false, openXvm = false, startGame = false;
    host_.RunOnUiThread([&] {
      ctx_.state.CopyQueue.clear();
      ctx_.state.DownloadQueue.clear();
      ctx_.state.DownloadSize = 0;
      configLoad = ctx_.state.ConfigLoadPending;
      openXvm = ctx_.state.OpenXvmAfterInstall;
    });
    host_.SetContentLabel(ctx_.state.MessageText(kMsgContentToDownload) + "0" + " MB");
    ctx_.Ui().SetTransferPosition(0);

    if (!configLoad) {
      host_.StartConsistencyScan();
      ctx_.log.AddLogLine("");
      ctx_.log.AddLogLine("INFO: INSTALLING FINISHED !");
      ctx_.log.AddLogLine("");
      host_.SetInstallStatus(kInstallFinishedText);
      if (!openXvm) {
        host_.RunOnUiThread([&] {
          host_.SetInstallProgressPosition(100);
          ctx_.Inform(kInstallFinishedText);
          host_.SetInstallStatus(kInstallFinishedText);
        });
      }
    } else {
      // Cleared before the restore, so a failed restore does not leave the flag set.
      host_.RunOnUiThread([&] { ctx_.state.ConfigLoadPending = false; });
      ctx_.log.AddLogLine("INFO: Loading InGame options.... (can take a while)");
      // A failure of either restore returns at once: no scan starts from here, and neither the XVM
      // settings nor the game is opened.
      if (Status s = host_.RestoreLoadedConfiguration(); !s.ok()) {
        ctx_.log.AddLogLine("ERROR: " + s.error().message);
        return s;
      }
      if (Status s = RestoreXvmBackup(dataDir_, gameDirField_); !s.ok()) {
        ctx_.log.AddLogLine("ERROR: Restore XVM config: " + s.error().message);
        return s;
      }
      host_.ShowConfigurationLoadEnd();
      host_.StartConsistencyScan();
    }

    if (openXvm) {
      Status s = RestoreXvmBackup(dataDir_, gameDirField_);
      if (s.ok()) host_.OpenXvmSettings();
      // Reset before the error is returned, so a failed restore does not carry the request into
      // the next run.
      host_.RunOnUiThread([&] { ctx_.state.OpenXvmAfterInstall = false; });
      if (!s.ok()) {
        ctx_.log.AddLogLine("ERROR: Restore XVM config: " + s.error().message);
        return s;
      }
    } else {
      host_.RunOnUiThread([&] { ctx_.state.OpenXvmAfterInstall = false; });
    }

    host_.RunOnUiThread([&] {
      startGame = ctx_.state.StartGameAfterInstall;
      ctx_.state.StartGameAfterInstall = false;
    });
    if (startGame) {
      // If the lookup gives an error, the plainly joined path is passed on, so StartGame is called
      // in either case.
      auto exe = JoinUnderRootNoCase(gameDir_, kGameExecutable);
      host_.StartGame(exe.ok() ? exe.value() : gameDir_ / kGameExecutable, gameDir_);
    }
    return {};
  }

  AppContext& ctx_;
  InstallHost& host_;
  FtpConnection& conn_;
  std::vector<std::string> downloads_, copies_;
  fs::path dataDir_, gameDir_, gameDirField_;
  bool configLoad_ = false;  // the run loads a saved configuration
  int progressMax_ = 0;
  int position_ = 0;
};

}  // namespace

// The archive comes first, the pictures next and the unpacking last, so a failed picture leaves
// the archive in the mirror but not unpacked; UnpackArchiveWithoutPackage can unpack such an
// archive later.
Status FetchModIntoMirror(AppContext& ctx, FtpConnection& conn, const fs::path& dataDir, const ModPaths& paths) {
  const std::string& id = paths.id;
  const std::string zipName = ModArchiveName(id);
  std::error_code ec;
  fs::create_directories(paths.zip.parent_path(), ec);
  if (Status s = DownloadFile(conn, zipName, paths.zip); !s.ok()) {
    ctx.log.AddLogLine("ERROR: Download " + zipName + ": " + s.error().message);
    return s;
  }

  StopPoint("install:archive-fetched");
  fs::create_directories(paths.pictures[0].parent_path(), ec);
  // Gives three answers: true for a fetched picture, false for one the server does not have, an
  // error when the check or the download failed.
  auto picture = [&](int i) -> Result<bool> {
    const std::string name = ModPictureName(id, i);
    Result<bool> present = ServerFilePresent(conn, name);
    if (!present.ok()) {
      ctx.log.AddLogLine("ERROR: Download " + name + ": " + present.error().message);
      return present.error();
    }
    if (!present.value()) return false;
    if (Status s = DownloadFile(conn, name, paths.pictures[i]); !s.ok()) {
      ctx.log.AddLogLine("ERROR: Download " + name + ": " + s.error().message);
      return s.error();
    }
    return true;
  };
  if (auto p0 = picture(0); !p0.ok()) return p0.error();
  auto p1 = picture(1);
  if (!p1.ok()) return p1.error();
  // Picture 2 is asked for only when picture 1 exists; a missing picture 0 does not stop picture
  // 1.
  if (p1.value()) {
    if (auto p2 = picture(2); !p2.ok()) return p2.error();
  }

  ctx.log.AddExtendedLogLine("INFO: 1" + id);
  // A refused or damaged archive is deleted: choosing the mod again downloads it again.
  if (Status s = UnpackServerArchive(dataDir, paths.zip, ArchiveLayout::Mod(id)); !s.ok()) {
    ctx.log.AddLogLine("ERROR: Extract " + zipName + ": " + s.error().message);
    return s;
  }
  ctx.log.AddExtendedLogLine("INFO: 2" + id);
  return {};
}

// Does nothing and returns success when the package folder exists or there is no archive. Success
// therefore does not mean that a package is there, and Transfers checks the folder itself.
Status UnpackArchiveWithoutPackage(AppContext& ctx, const fs::path& dataDir, const ModPaths& paths) {
  std::error_code ec;
  if (fs::is_directory(paths.package, ec) || !fs::is_regular_file(paths.zip, ec)) return {};
  ctx.log.AddLogLine("INFO: Unpacking again " + ModArchiveName(paths.id) + " (its files were not in the data folder)");
  if (Status s = UnpackServerArchive(dataDir, paths.zip, ArchiveLayout::Mod(paths.id)); !s.ok()) {
    ctx.log.AddLogLine("ERROR: Extract " + ModArchiveName(paths.id) + ": " + s.error().message);
    return s;
  }
  return {};
}

// Reads the queues directly, so it belongs on the user-interface thread, where the run reads them
// too. With both queues empty it returns false and changes nothing.
bool PressInstallMods(AppContext& ctx, InstallHost& host) {
  const std::size_t total = ctx.state.DownloadQueue.size() + ctx.state.CopyQueue.size();
  if (total == 0) return false;
  ctx.log.AddLogLine("");
  ctx.Ui().SetMainWindowEnabled(false);
  host.SetInstallProgressPosition(0);
  host.SetInstallProgressMaximum(static_cast<int>(total));
  host.SetInstallStatus(kInstallingText);
  // Started last, so that the window's starting values cannot overwrite progress the worker has
  // reported. The worker keeps references, so ctx and host must outlive it.
  host.StartWorker(kThreadName, [&ctx, &host] { (void)DownloadAndInstallMods(ctx, host); });
  return true;
}

Status DownloadAndInstallMods(AppContext& ctx, InstallHost& host) { return Run(ctx, host).Execute(); }

// The caller gets a running thread and must join or detach it before the object goes away, or
// std::thread ends the program.
std::thread StartDownloadAndInstallMods(AppContext& ctx, InstallHost& host) {
  return std::thread([&ctx, &host] { (void)DownloadAndInstallMods(ctx, host); });
}


}  // namespace pallax
