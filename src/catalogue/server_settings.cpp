#include "catalogue/server_settings.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "catalogue/catalogue_files.h"
#include "catalogue/consistency_scan.h"
#include "catalogue/mirror.h"
#include "catalogue/xvm_restore.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "pallax/build_settings.h"
#include "remote/server.h"
#include "remote/server_files.h"

namespace pallax {

namespace {

// A value line of the server settings; an error when the list is too short.
Result<std::string> SettingLine(const LineList& settings, std::size_t index) {
  if (index >= settings.size()) {
    return MakeError(std::string(kServerSettingsFile) + " has no line " + std::to_string(index));
  }
  return settings[index];
}

// A whole decimal number with an optional sign.
bool ParseInt(const std::string& text, int& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

// The program version (admin field) and the game version (GameVersionDir).
Status ApplyVersions(AppContext& ctx, CatalogueHost& host, const LineList& settings) {
  auto version = SettingLine(settings, 1);
  if (!version.ok()) return version.error();
  host.SetAdminField(AdminField::ProgramVersion, *version);
  auto gameVersion = SettingLine(settings, 3);
  if (!gameVersion.ok()) return gameVersion.error();
  ctx.state.SetGameVersionDir(*gameVersion);
  return {};
}

// The profile's server nickname, or the built-in server's long title.
void SetMainWindowTitle(AppContext& ctx, CatalogueHost& host) {
  const auto& st = ctx.state;
  if (!st.ServerNickName.empty()) {
    host.SetMainWindowTitle(st.ServerNickName);
  } else {
    host.SetMainWindowTitle(std::string(12, ' ') + host.MainWindowTitle() + "                for WoT: " +
                            st.GameVersionDir + "                CONNECTED TO: OFFICIAL PALLAX SERVER");
  }
}

// mods\<game version> and res_mods\<game version> in an existing game folder.
void CreateVersionFolders(AppContext& ctx) {
  const auto& st = ctx.state;
  std::error_code ec;
  if (st.GameDir.empty() || !fs::is_directory(st.GameDir, ec)) return;
  for (const char* top : {"mods", "res_mods"}) {
    const std::string rel = std::string(top) + "\\" + st.GameVersionDir;
    auto dir = JoinUnderRootNoCase(st.GameDir, rel);
    if (!dir.ok()) {
      LogRefusedPath(ctx.log, rel, dir.error());
      continue;
    }
    fs::create_directories(*dir, ec);
  }
}

Status FillAdminFields(AppContext& ctx, CatalogueHost& host, const LineList& settings) {
  auto idCount = SettingLine(settings, 5);
  auto donation = SettingLine(settings, 9);
  if (!idCount.ok()) return idCount.error();
  host.SetAdminField(AdminField::GameVersion, ctx.state.GameVersionDir);
  host.SetAdminField(AdminField::IdCount, *idCount);
  if (!donation.ok()) return donation.error();
  host.SetAdminField(AdminField::DonationLink, *donation);
  return {};
}

Status ApplyCategoryColumns(CatalogueHost& host, const LineList& settings) {
  auto columnsLine = SettingLine(settings, 7);
  if (!columnsLine.ok()) return columnsLine.error();
  int columns = 0;
  if (!ParseInt(*columnsLine, columns)) return MakeError("column count is not a number: " + *columnsLine);
  host.SelectAdminColumnChoice(columns);
  // The file allows 1 to 10 columns; a number from the server outside them
  // is taken as the nearest allowed one rather than laid out as it stands.
  host.SetCategoryColumns(std::clamp(columns, 1, 10));
  return {};
}

// The status bar's text and link, the chat entry and the chat page; lines the
// list does not have leave them as they are (the page falls back to the
// built-in one).
void ApplyStatusBarAndChat(CatalogueHost& host, const LineList& settings) {
  if (settings.size() > 13) {
    host.SetAdminField(AdminField::StatusText, settings[11]);
    host.SetAdminField(AdminField::StatusLink, settings[13]);
    host.SetStatusBarText(settings[11]);
  }
  if (settings.size() > 15) {
    const std::string& caption = settings[15];
    host.SetAdminField(AdminField::ChatCaption, caption);
    host.SetChatEntry(caption, !caption.empty());
  }
  host.SetAdminField(AdminField::ChatPage, settings.size() > 17 ? settings[17] : BuiltinChatPage());
}

// Downloads the server change log when the server has one.
Status FetchServerChangeLog(AppContext& ctx) {
  Result<bool> present = ServerFilePresent(ctx.mainConn, kServerChangeLogFile);
  if (!present.ok()) return present.error();
  if (present.value())
    return DownloadFile(ctx.mainConn, kServerChangeLogFile, ctx.state.DataDir / kServerChangeLogFile);
  return {};
}

// The server change log's download (or its outcome, when it ran ahead), then
// the local copy, old or new, into its window.
Status LoadServerChangeLog(AppContext& ctx, CatalogueHost& host, const Status* ahead) {
  const fs::path changeLog = ctx.state.DataDir / kServerChangeLogFile;
  if (Status s = ahead != nullptr ? *ahead : FetchServerChangeLog(ctx); !s.ok()) return s;
  if (PathExists(changeLog)) {
    LineList lines;
    if (auto s = lines.Load(changeLog); !s.ok()) return s;
    host.SetServerChangeLog(lines);
  }
  return {};
}

// Nothing starts before the database update has finished; it starts when
// Timer2 fires.
void WaitForDatabaseUpdate(CatalogueHost& host) {
  host.SetStartGameEnabled(false);
  host.SetInstallModsEnabled(false);
  host.SetConfigCommandsEnabled(false);
  host.ArmDatabaseUpdateTimer();
}

// The consistency scan, directly or after the picture pre-download.
void StartScanOrPicturePredownload(AppContext& ctx, CatalogueHost& host) {
  if (host.PredownloadPicturesOnStartup()) {
    host.StartPicturePredownload();
  } else {
    host.StartWorker("scanwotdir", [&ctx, &host] { (void)ScanWotDir(ctx, host); });
  }
}

}  // namespace

std::string BuiltinChatPage() {
  return "http://" + std::string(build::kServerHost) + ":" + std::to_string(build::kChatPort) + build::kChatPage;
}

std::string ServerNotSetUpText(const std::string& serverDir) {
  return "The server folder " + serverDir + " holds no " + kServerSettingsFile +
         ": it is not set up as a Pallax server. An admin sets it up with \"pallax-cli admin init-server "
         "--category NAME...\" (which writes the files a new server needs), or, when the files are in another "
         "folder, makes a server profile that names that folder (admin window, page \"Create Pallax Server "
         "File\").";
}

Status GetNewSettingfromServer(AppContext& ctx, CatalogueHost& host) {
  const fs::path local = ctx.state.DataDir / kServerSettingsFile;
  if (auto s = DownloadFile(ctx.mainConn, kServerSettingsFile, local); !s.ok()) {
    if (s.error().code == kFtpFileMissing) {
      const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, kServerSettingsFile);
      if (size.ok() && *size < 0) return MakeError(ServerNotSetUpText(ctx.state.ServerDir), kServerNotSetUp);
    }
    return s;
  }
  LineList settings;
  if (auto s = settings.Load(local); !s.ok()) return s;

  Status result;
  bool goOn = false;
  host.RunOnUiThread([&] {
    ctx.state.ServerSettings = settings;
    if (settings.size() < 2) {
      result = MakeError(std::string(kServerSettingsFile) + " has no version line");
      return;
    }
    if (settings[1] != host.MainWindowTitle()) {
      if (host.OfferProgramUpdate(settings[1])) return;  // the update takes over
    }
    goOn = true;
  });
  if (!goOn) return result;
  // The files the settings show come on this thread, in the order the
  // server has always been asked for them; the windows show them after.
  const ServerSettingsFiles ahead = FetchServerSettingsFiles(ctx);
  host.RunOnUiThread([&] { result = ApplyServerSettings(ctx, host, &ahead); });
  return result;
}

void ReportServerSettingsFailure(AppContext& ctx, CatalogueHost& host, const Error& error) {
  const std::string text = "ERROR: " + std::string(kServerSettingsFile) + ": " + error.message;
  ctx.log.AddLogLine(text);
  host.SetDatabaseStatus(text, kFailedColour);
  ctx.ShowError(text);
}

ServerSettingsFiles FetchServerSettingsFiles(AppContext& ctx) {
  ServerSettingsFiles files;
  files.categories = FetchCategoryLists(ctx);
  files.changeLog = FetchServerChangeLog(ctx);
  return files;
}

Status ApplyServerSettings(AppContext& ctx, CatalogueHost& host, const ServerSettingsFiles* ahead) {
  const LineList settings = ctx.state.ServerSettings;
  if (auto s = LoadCategories(ctx, host, ahead != nullptr ? &ahead->categories : nullptr); !s.ok()) return s;
  if (auto s = ApplyVersions(ctx, host, settings); !s.ok()) return s;
  SetMainWindowTitle(ctx, host);
  CreateVersionFolders(ctx);
  if (auto s = FillAdminFields(ctx, host, settings); !s.ok()) return s;
  if (auto s = ApplyCategoryColumns(host, settings); !s.ok()) return s;
  ApplyStatusBarAndChat(host, settings);
  if (auto s = BackupXvmConfig(ctx, host.GameDirField().value_or(ctx.state.GameDir)); !s.ok()) return s;
  if (auto s = LoadServerChangeLog(ctx, host, ahead != nullptr ? &ahead->changeLog : nullptr); !s.ok()) return s;
  host.SetCleaningButtonIdle();
  if (!PathExists(ctx.state.DataDir / "Uservoting.txt")) host.ShowVoteWindow();
  WaitForDatabaseUpdate(host);
  StartScanOrPicturePredownload(ctx, host);
  return {};
}

}  // namespace pallax
