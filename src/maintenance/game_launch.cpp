#include "maintenance/game_launch.h"

#include <system_error>

#include "catalogue/mirror.h"
#include "catalogue/xvm_restore.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "install/saved_config.h"
#include "platform/program_start.h"

namespace pallax {

namespace {

const char* ExecutableOf(GameTarget target) {
  return target == GameTarget::Client ? kGameClientExecutable : kGameLauncherExecutable;
}

}  // namespace

std::string GameNotFoundText(GameTarget target, const fs::path& gameDir) {
  const bool client = target == GameTarget::Client;
  return std::string(client ? "Game Application not found (" : "WoTLauncher Application not found (") +
         PathText(gameDir) + (client ? "\\WorldOfTanks.exe)" : "\\WoTLauncher.exe)") + "\r\n\r\n" +
         "Wrong Game Path?";
}

void RepairGameRes(AppContext& ctx, const fs::path& gameDir) {
  if (gameDir.empty()) return;
  auto faulty = JoinUnderRootForRemoval(gameDir, kModPycRepairPath);
  if (!faulty.ok()) return;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*faulty, ec))) return;
  if (DeleteFileIfExists(*faulty).ok()) ctx.log.AddLogLine("INFO: Repair WoT res");
}

Status StartGameProgram(AppContext& ctx, MaintenanceHost& host, const fs::path& gameDir, const char* executable) {
  auto fail = [&](Error e) -> Status {
    ctx.log.AddLogLine("ERROR: Game not started: " + e.message);
    return e;
  };
  if (gameDir.empty()) return fail(MakeError("no game folder", kGameExecutableMissing));
  auto exe = JoinUnderRootNoCase(gameDir, executable);
  if (!exe.ok()) return fail(MakeError(exe.error().message, kGameExecutableMissing));
  if (!IsFile(*exe)) return fail(MakeError(PathText(*exe) + " not found", kGameExecutableMissing));
  // A .exe is a Windows program: it runs under Wine (or Steam's Proton), never
  // through the desktop's opener.
  platform::ProgramStart start = platform::GameProgramStart(*exe, gameDir);
  // Wine that fails at once (a prefix of another user, a missing part) ends
  // within moments: the start is watched that long, and what wine said is
  // kept in the data folder.
  start.watchMilliseconds = host.GameStartWatchMilliseconds();
  if (!ctx.state.DataDir.empty()) start.errorOutput = ctx.state.DataDir / kGameStartLogName;
  const Status started = host.StartProgram(start);
  if (started.ok()) return {};
  if (started.error().code == platform::kProgramNotFound) {
    ctx.Inform(start.program == "steam" ? kTextNoSteam : start.program == "flatpak" ? kTextNoFlatpak : kTextNoWine);
    return fail(MakeError("no \"" + start.program + "\" on PATH", kGameNoWine));
  }
  if (started.error().code == platform::kProgramEndedEarly) {
    std::string text = kTextGameEndedAtOnce + started.error().message;
    if (!start.errorOutput.empty()) text += " (all it wrote: " + PathText(start.errorOutput) + ")";
    ctx.ShowError(text);
    return fail(MakeError(started.error().message, kGameEndedEarly));
  }
  ctx.ShowError(started.error().message);
  return fail(MakeError(started.error().message, kGameSpawnFailed));
}

GameStart StartGame(AppContext& ctx, MaintenanceHost& host, GameTarget target) {
  const fs::path gameDir = ctx.state.GameDir;
  const char* executable = ExecutableOf(target);
  auto exe = JoinUnderRootNoCase(gameDir, executable);
  if (gameDir.empty() || !exe.ok() || !IsFile(*exe)) {
    ctx.Inform(GameNotFoundText(target, gameDir));
    ctx.Ui().ShowSettingsOnFirstPage();
  }
  RepairGameRes(ctx, gameDir);
  const fs::path xvmGameDir = host.GameDirField().value_or(gameDir);
  if (Status s = RestoreXvmBackup(ctx.state.DataDir, xvmGameDir); !s.ok()) {
    ctx.log.AddLogLine("ERROR: Restore XVM config: " + s.error().message);
  }

  if (!ctx.state.DownloadQueue.empty() || !ctx.state.CopyQueue.empty()) {
    if (ctx.Confirm(kTextInstallFirst)) {
      // The install run starts the client at its end, and only then is the
      // last used configuration saved (StartGameAfterInstallRun).
      ctx.state.StartGameAfterInstall = true;
      if (host.PressInstallMods()) return GameStart::InstallingFirst;
      ctx.state.StartGameAfterInstall = false;
    } else {
      ctx.state.StartGameAfterInstall = false;
    }
  }
  if (!StartGameProgram(ctx, host, gameDir, executable).ok()) return GameStart::NotStarted;
  (void)SaveLastUsedConfig(ctx, host);
  return GameStart::Started;
}

Status StartGameAfterInstallRun(AppContext& ctx, MaintenanceHost& host, const fs::path& gameDir) {
  if (Status s = StartGameProgram(ctx, host, gameDir, kGameClientExecutable); !s.ok()) return s;
  // The run has just started the scan that marks its mods as installed; the
  // snapshot lists the markers, so it comes after the scan.
  host.WaitForConsistencyScan();
  (void)SaveLastUsedConfig(ctx, host);
  return {};
}

}  // namespace pallax
