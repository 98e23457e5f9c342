/*
 * Sets up and holds the state one command works on, and answers the start-up sequence as its
 * delegate. A command outside the start-up calls PrepareLocal, then ApplyProfile and LoadSettings,
 * and ServerLetsIn if it needs the server; Finish then settles the exit code. The steps share ctx,
 * while fe takes their messages and questions.
 */
#include "cli/session.h"

#include <cstdio>

#include "catalogue/catalogue_files.h"
#include "catalogue/consistency_scan.h"
#include "catalogue/server_settings.h"
#include "catalogue/start_message.h"
#include "platform/platform.h"
#include "remote/server_files.h"
#include "session/connections.h"
#include "startup/admin_gate.h"
#include "startup/server_profile.h"

namespace pallax::cli {

void ConsoleSettingsHooks::StartConsistencyScan(AppContext& ctx) { (void)ScanWotDir(ctx, fe_); }

// Members are built in the order they are declared, not as listed here: ctx has to stay ahead of
// fe, and fe ahead of hooks_, because each is handed to the next.
Session::Session(const GlobalOptions& options) : options_(options), fe(ctx, options.answer), hooks_(fe) {
  ctx.state.ServerDir = BuiltinServerParams().directory;
  fe.settings = &model;
}

std::filesystem::path Session::ProfilePath() { return options_.profile ? *options_.profile : DefaultProfilePath(); }

// Runs after the profile is read so that --data-dir wins over the profile's folder. SettingsPath
// has to move along, or the settings would still be sought in the old place.
void Session::AfterProfileRead(AppContext& c) {
  if (options_.dataDir) {
    c.state.DataDir = *options_.dataDir;
    c.state.SettingsPath = c.state.DataDir / kSettingsFileName;
  }
}

Status Session::ShowStartMessage(AppContext& c) { return pallax::ShowStartMessage(c, fe); }

void Session::ShowBlockedState(AppContext& /*c*/) {
  fe.Flush();
  std::fprintf(stderr, "error: the server blocks ordinary users at the moment\n");
}

// An existing connection is reused. The blocked flag is looked at only after the start message has
// been read, and the admin gate is asked only when the flag is set.
bool Session::ServerLetsIn() {
  if (!ctx.mainConn.Connected() && !ConnectServer(ctx)) return false;
  if (Status shown = ShowStartMessage(ctx); !shown.ok()) {
    fe.ShowError(std::string(kStartMessageFile) + ": " + shown.error().message);
    return false;
  }
  if (!ctx.state.ServerBlocked) return true;
  if (AdminGate(ctx, fe).AdminMode()) {
    ctx.Inform("Admin rule allow to start Pallax");
    return true;
  }
  ShowBlockedState(ctx);
  return false;
}

bool Session::ConnectMainServer(AppContext& c) {
  fe.BeginScanReadAhead(c.state.FoldersNow());
  return StartupDelegate::ConnectMainServer(c);
}

// The status is kept instead of returned, so a failed fetch does not stop the start-up at this
// point; a command can look at settingsFetch afterwards.
void Session::StartServerSettingsFetch(AppContext& c) { settingsFetch = GetNewSettingfromServer(c, fe); }

bool Session::PrepareLocal(DataDirUse use, bool quietLog) {
  if (!quietLog) fe.FollowLog();
  if (LoadServerProfile(ctx, ProfilePath()) != StepResult::GoOn) return false;
  // Has to come before PrepareDataDir and LockDataDir, which would otherwise work on the profile's
  // folder instead of the one given with --data-dir.
  AfterProfileRead(ctx);
  if (auto st = PrepareDataDir(ctx); !st.ok()) {
    fe.ShowError(st.error().message);
    return false;
  }
  // Held for the command when the data folder is free, which also clears what
  // a killed run left there. While another run (the windows, a sync) holds
  // it, a command that only reads goes on without it and leaves that run's
  // files alone; one that would change what that run works on waits for
  // nothing and changes nothing.
  if (Status locked = LockDataDir(ctx); !locked.ok() && locked.error().code == kDataDirInUse) {
    if (use == DataDirUse::kChanges) {
      fe.ShowError(locked.error().message + " This command changes it: run it again when that run has ended.");
      return false;
    }
    MarkDataDirShared(ctx);
  }
  return true;
}

std::vector<std::filesystem::path> Session::ProfileFiles() {
  // With --profile the two paths can differ, and the file in the program folder stays on the list
  // as well.
  return {ProfilePath(), platform::ProgramFolder() / kProfileFileName};
}

bool Session::ApplyProfile() { return ApplyProfile(fe); }

bool Session::ApplyProfile(PasswordPrompt& prompt) {
  return ApplyServerProfile(ctx, ProfilePath(), prompt) == StepResult::GoOn;
}

bool Session::LoadSettings() { return LoadSettingsAtStartup(ctx, model, hooks_); }

bool Session::LoadSettingsToReplaceGameDir() {
  // Off for this one reading only; a later LoadSettings checks the game folder again.
  hooks_.checkGameDir = false;
  const bool loaded = LoadSettings();
  hooks_.checkGameDir = true;
  return loaded;
}

// Each load stands alone: a file that cannot be read does not keep the others from being loaded.
void Session::LoadLocalCatalogue() {
  auto& st = ctx.state;
  (void)LoadLocalModList(ctx);
  (void)st.CategoryList.Load(st.DataDir / kCategoryListFile);
  (void)st.SingleCategories.Load(st.DataDir / kSingleCategoriesFile);
  (void)st.ServerSettings.Load(st.DataDir / kServerSettingsFile);
  (void)st.ServerModList.Load(st.DataDir / kServerModListFile);
  // Must follow the loading of ServerSettings, from which the value is taken.
  st.GameVersionDir = SharedState::LineOr(st.ServerSettings, 3);
}

int Finish(Session& s, int code) {
  s.fe.Flush();
  // Only success is changed: kExitOk with a refused question becomes kExitFailed, while kExitUsage
  // stays as it is.
  if (code == kExitOk && s.fe.refusedQuestion()) return kExitFailed;
  return code;
}

}  // namespace pallax::cli
