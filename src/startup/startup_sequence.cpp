#include "startup/startup_sequence.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "catalogue/archive_unpack.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/mirror.h"
#include "catalogue/mod_switch.h"
#include "catalogue/server_settings.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"
#include "startup/code_page_setting.h"
#include "startup/server_profile.h"

namespace pallax {

void SetDefaultDataDir(AppContext& ctx) {
  ctx.state.DataDir = platform::KnownFolderPath(platform::KnownFolder::RoamingAppData) / "Pallax Modular";
  ctx.state.SettingsPath = ctx.state.DataDir / "Settings.txt";
}

Status PrepareDataDir(AppContext& ctx) {
  // Every text file of the run, Settings.txt first, is read in this code page.
  ApplyCodePageSetting(ctx.state.DataDir);
  return CreateMirrorFolders(ctx.state.DataDir);
}

Status LockDataDir(AppContext& ctx) {
  auto lock = platform::LockFile(ctx.state.DataDir / kDataDirLockFileName);
  if (!lock.ok()) {
    if (lock.error().code == platform::kLockHeld) {
      return MakeError("Pallax is already running with the data folder " + PathText(ctx.state.DataDir) + ".",
                       kDataDirInUse);
    }
    return lock.error();
  }
  platform::FileLock held = std::move(lock).value();
  const fs::path sharedMarker = ctx.state.DataDir / kDataDirSharedMarkerName;
  std::error_code ec;
  // The run that held the folder last ended with nothing of its own left,
  // and no run has worked in it without the lock since: nothing to look for.
  const bool endedClean =
      held.Contents() == kDataDirEndedClean && fs::symlink_status(sharedMarker, ec).type() == fs::file_type::not_found;
  // Until this run ends clean, the file says nothing (so it stays if the run is killed).
  bool mayEndClean = held.SetContents("");
  if (!endedClean) {
    // What a killed run left: unfinished unpacks (with their archives) and
    // temporary files. Only the lock's owner may take them for left-overs:
    // while another run holds the lock they are that run's work in progress.
    bool complete = false;
    for (const fs::path& p : RemoveUnpackLeftovers(ctx.state.DataDir, &complete)) {
      ctx.log.AddExtendedLogLine("INFO: Removed unfinished " + PathText(p));
    }
    // Mod updates and copies into the game that were cut off are undone.
    bool recovered = false;
    for (const std::string& line : RecoverInterruptedWork(ctx.state.DataDir, &recovered)) ctx.log.AddLogLine(line);
    complete = complete && recovered;
    std::error_code removeEc;
    fs::remove(sharedMarker, removeEc);
    mayEndClean = mayEndClean && complete && !removeEc;
  }
  ctx.dataDirLock = DataDirLock(std::move(held), mayEndClean);
  return {};
}

void MarkDataDirShared(AppContext& ctx) {
  const int fd = ::open((ctx.state.DataDir / kDataDirSharedMarkerName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

std::string GameDirText(const AppContext& ctx) { return PathText(ctx.state.GameDir); }

bool LooksLikeGameFolder(const fs::path& gameDir) {
  std::error_code ec;
  const fs::path folder = fs::canonical(gameDir, ec);
  if (ec) return false;
  // The home folder and every folder above it (the file system's root too)
  // hold the user's own files, whatever else they hold.
  const fs::path home = fs::weakly_canonical(platform::HomeFolder(), ec);
  if (!ec) {
    for (fs::path above = home;; above = above.parent_path()) {
      if (above == folder) return false;
      if (above == above.parent_path()) break;
    }
  }
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  // An empty folder is one made for the game: nothing in it can mix with
  // what the program puts there.
  if (it == fs::directory_iterator()) return true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    for (const char* typical : {"WorldOfTanks.exe", "WoTLauncher.exe", "mods", "res_mods", "paths.xml", "python.log"}) {
      if (EqualsNoCase(name, typical)) return true;
    }
  }
  return false;
}

bool CheckGameDir(AppContext& ctx) {
  auto& state = ctx.state;
  state.GamePathInvalid = false;
  std::error_code ec;
  if (state.GameDir.empty() || !fs::is_directory(state.GameDir, ec)) {
    ctx.log.AddExtendedLogLine("INFO: WOT Path doesnt exists");
    ctx.Inform(GameDirText(ctx) + "     doesnt exist. Incorrect Game Path?");
    ctx.Ui().ShowSettingsOnFirstPage();
    state.GamePathInvalid = true;
    return false;
  }
  // Checked before mods and res_mods are made in it.
  if (!LooksLikeGameFolder(state.GameDir)) {
    ctx.log.AddLogLine("ERROR: " + GameDirText(ctx) + " is not a World of Tanks folder");
    ctx.Inform(GameDirText(ctx) +
               "     is not a World of Tanks folder: it holds neither WorldOfTanks.exe nor mods or res_mods. "
               "Incorrect Game Path?");
    ctx.Ui().ShowSettingsOnFirstPage();
    state.GamePathInvalid = true;
    return false;
  }
  // During the start-up GameVersionDir is still empty: this makes sure that
  // mods and res_mods exist.
  for (const char* top : {"mods", "res_mods"}) {
    const std::string rel = std::string(top) + (state.GameVersionDir.empty() ? "" : "\\" + state.GameVersionDir);
    auto dir = JoinUnderRootNoCase(state.GameDir, rel);
    if (dir.ok()) fs::create_directories(*dir, ec);
  }
  return true;
}

std::filesystem::path StartupDelegate::ProfilePath() { return DefaultProfilePath(); }

bool StartupDelegate::ConnectMainServer(AppContext& ctx) { return ConnectServer(ctx); }

Status StartupDelegate::LoadServerModList(AppContext& ctx) { return pallax::LoadServerModList(ctx); }

Status StartupDelegate::LoadLocalModList(AppContext& ctx) { return pallax::LoadLocalModList(ctx); }

namespace {

// A missing mod list in a folder that has no settings file either: the
// server folder was never set up.
bool ServerFolderNotSetUp(AppContext& ctx, const Error& listError) {
  if (listError.code != kFtpFileMissing) return false;
  const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, kServerSettingsFile);
  return size.ok() && *size < 0;
}

}  // namespace

StartupOutcome RunStartup(AppContext& ctx, StartupDelegate& d) {
  auto& state = ctx.state;

  // 1. Let the main window paint before the blocking work begins.
  d.ProcessPendingEvents();

  // 2. Empty pending selection.
  state.CopyQueue.clear();
  state.DownloadQueue.clear();

  // 3. The built-in server's directory (a profile may replace it).
  state.ServerDir = BuiltinServerParams().directory;

  // 4. Local state.
  state.SettingsLines.Clear();
  state.MessageTexts = DefaultMessageTexts();
  state.XvmOptionsFetched = false;
  ctx.Ui().ShowLogWindow();
  d.LayoutDatabaseStatusLabel();
  const fs::path profile = d.ProfilePath();
  auto ended = [&](StepResult r) {
    return r == StepResult::MainWindowClosed ? StartupOutcome::MainWindowClosed : StartupOutcome::Ended;
  };
  if (auto r = LoadServerProfile(ctx, profile); r != StepResult::GoOn) return ended(r);
  d.AfterProfileRead(ctx);
  if (auto prepared = PrepareDataDir(ctx); !prepared.ok()) {
    ctx.ShowError(prepared.error().message);
    return StartupOutcome::Ended;
  }
  // One run at a time works with a data folder: a second start says so and ends.
  if (auto locked = LockDataDir(ctx); !locked.ok()) {
    ctx.Inform(locked.error().message);
    ctx.Ui().CloseMainWindow();
    return StartupOutcome::MainWindowClosed;
  }
  if (auto r = ApplyServerProfile(ctx, profile, d.Prompt()); r != StepResult::GoOn) return ended(r);
  // The main window may have been closed while a password prompt waited.
  if (ctx.Stopping()) return StartupOutcome::MainWindowClosed;
  const bool settingsOk = LoadSettingsAtStartup(ctx, d.Settings(), d.SettingsEffects());
  d.ApplySettingsToWindows(ctx, d.Settings());
  if (!settingsOk) return StartupOutcome::Ended;

  // 5. Admin gate.
  const AdminGateResult gate = AdminGate(ctx, d.Prompt());
  d.ApplyAdminAccess(ctx, gate);
  if (gate.step != StepResult::GoOn) return ended(gate.step);
  if (ctx.Stopping()) return StartupOutcome::MainWindowClosed;

  // 6. Main connection.
  if (!d.ConnectMainServer(ctx)) return StartupOutcome::Ended;

  // 7. Start message; a transfer or file error ends the start-up with an
  // error box (a blocked server must not let anyone in by failing).
  if (auto shown = d.ShowStartMessage(ctx); !shown.ok()) {
    ctx.ShowError(shown.error().message);
    return StartupOutcome::Ended;
  }

  // 8. A blocked server lets only admins in.
  if (state.ServerBlocked) {
    if (state.AdminMode) {
      ctx.Inform("Admin rule allow to start Pallax");
    } else {
      d.ShowBlockedState(ctx);
      return StartupOutcome::Ended;
    }
  }

  // 9, 10. Mod lists; a transfer or file error ends the start-up with an error box.
  if (auto s = d.LoadServerModList(ctx); !s.ok()) {
    if (!ServerFolderNotSetUp(ctx, s.error())) {
      ctx.ShowError(s.error().message);
      return StartupOutcome::Ended;
    }
    // A server folder that was never set up: an admin goes on with an empty
    // catalogue, so the admin window can set it up (the settings fetch tells
    // how); anybody else is told and stops.
    if (!state.AdminMode) {
      ctx.ShowError(ServerNotSetUpText(state.ServerDir));
      return StartupOutcome::Ended;
    }
    ctx.log.AddLogLine("WARNING! The server folder " + state.ServerDir + " is not set up: no mods are listed.");
    state.ServerModList = LineList();
    // The local list starts from the server's; a first start has no copy yet.
    const fs::path copy = state.DataDir / kServerModListFile;
    if (!PathExists(copy)) {
      if (auto saved = state.ServerModList.Save(copy); !saved.ok()) {
        ctx.ShowError(saved.error().message);
        return StartupOutcome::Ended;
      }
    }
  }
  if (auto s = d.LoadLocalModList(ctx); !s.ok()) {
    ctx.ShowError(s.error().message);
    return StartupOutcome::Ended;
  }

  // 11. Game folder again.
  if (!CheckGameDir(ctx)) return StartupOutcome::Ended;

  // 12. The game must not be running.
  if (platform::IsProcessRunning("WorldofTanks.exe")) {
    if (state.AdminMode) {
      ctx.Inform("WoT is RUNNING! ADMIN rule allow start of Pallax!");
    } else {
      ctx.Inform("World of Tanks is running! Please close first WoT!");
      ctx.Ui().CloseMainWindow();
      return StartupOutcome::MainWindowClosed;
    }
  }

  // 13. Server settings fetch, which continues the start-up.
  d.StartServerSettingsFetch(ctx);
  return StartupOutcome::Completed;
}

}  // namespace pallax
