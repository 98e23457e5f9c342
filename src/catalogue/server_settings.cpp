#include "catalogue/server_settings.h"

#include <charconv>
#include <system_error>

#include "catalogue/catalogue_files.h"
#include "catalogue/consistency_scan.h"
#include "catalogue/mirror.h"
#include "catalogue/xvm_restore.h"
#include "core/paths.h"
#include "pallax/build_settings.h"
#include "remote/server.h"

namespace pallax {

namespace {


// A value line of the server settings; an error when the list is too short.
Result<std::string> SettingLine(const LineList& settings, std::size_t index) {
  if (index >= settings.size()) {
    return MakeError("Setting_Server.txt has no line " + std::to_string(index));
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

}  // namespace

std::string BuiltinChatPage() {
  return "http://" + std::string(build::kServerHost) + ":" + std::to_string(build::kChatPort) + build::kChatPage;
}

Status GetNewSettingfromServer(AppContext& ctx, CatalogueHost& host) {
  const fs::path local = ctx.state.DataDir / "Setting_Server.txt";
  if (auto s = DownloadFile(ctx.mainConn, "Setting_Server.txt", local); !s.ok()) return s;
  LineList settings;
  if (auto s = settings.Load(local); !s.ok()) return s;

  Status result;
  host.RunOnUiThread([&] {
    ctx.state.ServerSettings = settings;
    if (settings.size() < 2) {
      result = MakeError("Setting_Server.txt has no version line");
      return;
    }
    if (settings[1] != host.MainWindowTitle()) {
      if (host.OfferProgramUpdate(settings[1])) return;  // the update takes over
    }
    result = ApplyServerSettings(ctx, host);
  });
  return result;
}

std::thread StartGetNewSettingfromServer(AppContext& ctx, CatalogueHost& host) {
  return std::thread([&ctx, &host] { (void)GetNewSettingfromServer(ctx, host); });
}

Status ApplyServerSettings(AppContext& ctx, CatalogueHost& host) {
  auto& st = ctx.state;
  const LineList settings = st.ServerSettings;

  // 1. Categories.
  if (auto s = LoadCategories(ctx, host); !s.ok()) return s;

  // 2. Program version and game version.
  auto version = SettingLine(settings, 1);
  if (!version.ok()) return version.error();
  host.SetAdminField(AdminField::ProgramVersion, *version);
  auto gameVersion = SettingLine(settings, 3);
  if (!gameVersion.ok()) return gameVersion.error();
  st.GameVersionDir = *gameVersion;

  // 3. Window title.
  if (!st.ServerNickName.empty()) {
    host.SetMainWindowTitle(st.ServerNickName);
  } else {
    host.SetMainWindowTitle(std::string(12, ' ') + host.MainWindowTitle() + "                for WoT: " +
                            st.GameVersionDir + "                CONNECTED TO: OFFICIAL PALLAX SERVER");
  }

  // 4. Version folders in the game.
  std::error_code ec;
  if (!st.GameDir.empty() && fs::is_directory(st.GameDir, ec)) {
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

  // 5. Admin fields.
  auto idCount = SettingLine(settings, 5);
  auto donation = SettingLine(settings, 9);
  if (!idCount.ok()) return idCount.error();
  host.SetAdminField(AdminField::GameVersion, st.GameVersionDir);
  host.SetAdminField(AdminField::IdCount, *idCount);
  if (!donation.ok()) return donation.error();
  host.SetAdminField(AdminField::DonationLink, *donation);

  // 6. Category columns.
  auto columnsLine = SettingLine(settings, 7);
  if (!columnsLine.ok()) return columnsLine.error();
  int columns = 0;
  if (!ParseInt(*columnsLine, columns)) return MakeError("column count is not a number: " + *columnsLine);
  host.SelectAdminColumnChoice(columns);
  host.SetCategoryColumns(columns);

  // 7. Status bar.
  if (settings.size() > 13) {
    host.SetAdminField(AdminField::StatusText, settings[11]);
    host.SetAdminField(AdminField::StatusLink, settings[13]);
    host.SetStatusBarText(settings[11]);
  }

  // 8. Chat entry.
  if (settings.size() > 15) {
    const std::string& caption = settings[15];
    host.SetAdminField(AdminField::ChatCaption, caption);
    host.SetChatEntry(caption, !caption.empty());
  }
  host.SetAdminField(AdminField::ChatPage, settings.size() > 17 ? settings[17] : BuiltinChatPage());

  // 9. XVM configuration backup.
  if (auto s = BackupXvmConfig(ctx, host.GameDirField().value_or(st.GameDir)); !s.ok()) return s;

  // 10. Server change log.
  const fs::path changeLog = st.DataDir / "ServerLog.log";
  if (ServerFileSize(ctx.mainConn, "ServerLog.log") > 0) {
    if (auto s = DownloadFile(ctx.mainConn, "ServerLog.log", changeLog); !s.ok()) return s;
  }
  if (fs::exists(changeLog, ec)) {
    LineList lines;
    if (auto s = lines.Load(changeLog); !s.ok()) return s;
    host.SetServerChangeLog(lines);
  }

  // 11, 12. Cleaning button, feedback vote.
  host.SetCleaningButtonIdle();
  if (!fs::exists(st.DataDir / "Uservoting.txt", ec)) host.ShowVoteWindow();

  // 13. Nothing starts before the database update has finished.
  host.SetStartGameEnabled(false);
  host.SetInstallModsEnabled(false);
  host.SetConfigCommandsEnabled(false);

  // 14. The database update starts when Timer2 fires.
  host.ArmDatabaseUpdateTimer();

  // 15. Consistency scan, directly or after the picture pre-download.
  if (host.PredownloadPicturesOnStartup()) {
    host.StartPicturePredownload();
  } else {
    host.StartWorker("scanwotdir", [&ctx, &host] { (void)ScanWotDir(ctx, host); });
  }
  return {};
}

}  // namespace pallax
