/*
 * Runs upload, delete and refresh of modsettings.dat through one helper, RunWithStatus. A press
 * function hands it a piece of server work as a callable that returns an error text, empty meaning
 * success. The helper connects, runs the work on a worker, queries the file's size for a new
 * status line, then goes back to the user-interface thread to show it and re-enable the window.
 */
#include "admin/mod_settings_file.h"

#include <ctime>
#include <optional>

#include "admin/admin_host.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

namespace {

// Server work on a worker with the admin window disabled; `work` returns the
// error to show (empty for none). The status line is refreshed afterwards.
void RunWithStatus(AppContext& ctx, AdminHost& host, const char* name, std::function<std::string()> work) {
  host.SetAdminWindowEnabled(false);
  host.StartWorker(name, [&ctx, &host, work = std::move(work)] {
    std::string error;
    std::optional<std::string> status;
    // The status is queried after the work, so it shows the file as the work left it, even when
    // the work failed. Without a connection, status stays unset and the line on the page is kept.
    if (ConnectServer(ctx)) {
      error = work();
      status = ModSettingsStatus(ctx.mainConn);
    }
    host.RunOnUiThread([&] {
      if (status) host.SetModSettingsStatus(*status);
      host.SetAdminWindowEnabled(true);
    });
    if (!error.empty()) {
      ctx.log.AddLogLine("ERROR: " + error);
      ctx.ShowError(error);
    }
    host.AdminWorkFinished();
  });
}

}  // namespace

std::string ModSettingsStatusText(bool present, const std::string& time) {
  return present ? "STATUS: modsetting.dat exists on Server - " + time : "STATUS: modsetting.dat NOT FOUND ! - " + time;
}

std::string StatusTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

std::string ModSettingsStatus(FtpConnection& conn) {
  const Result<std::int64_t> size = ServerFileSize(conn, kModSettingsFile);
  // A size request that failed says nothing about the file: the status says so.
  if (!size.ok()) return "STATUS: ERROR " + size.error().message + " - " + StatusTimeNow();
  // Presence is judged by size alone: 0 bytes gives NOT FOUND, 1 byte gives exists.
  return ModSettingsStatusText(size.value() > 0, StatusTimeNow());
}

Status UploadModSettings(FtpConnection& conn, const std::filesystem::path& localFile) {
  return WriteWholeServerFile(conn, localFile, kModSettingsFile);
}

Status DeleteModSettings(FtpConnection& conn) { return DeleteFile(conn, kModSettingsFile); }

void PressUploadModSettings(AppContext& ctx, AdminHost& host, const std::filesystem::path& gameDir) {
  const std::filesystem::path start = platform::GameUserSettingsFolder(gameDir).parent_path();
  // The dialog runs here on the calling thread, before the worker starts; the choice is captured
  // by value because the worker uses it later.
  const std::optional<std::filesystem::path> chosen = host.ChooseModSettingsFile(start);
  RunWithStatus(ctx, host, "adminmodsettings", [&ctx, chosen]() -> std::string {
    // A cancelled dialog counts as success without work, so the helper still refreshes the status.
    if (!chosen) return {};
    Status up = UploadModSettings(ctx.mainConn, *chosen);
    return up.ok() ? std::string() : "Upload " + std::string(kModSettingsFile) + ": " + up.error().message;
  });
}

void PressDeleteModSettings(AppContext& ctx, AdminHost& host) {
  RunWithStatus(ctx, host, "adminmodsettings", [&ctx]() -> std::string {
    Status del = DeleteModSettings(ctx.mainConn);
    return del.ok() ? std::string() : "Delete " + std::string(kModSettingsFile) + ": " + del.error().message;
  });
}

void PressRefreshModSettingsStatus(AppContext& ctx, AdminHost& host) {
  // Empty work leaves just the connection and the size query.
  RunWithStatus(ctx, host, "adminmodsettings", [] { return std::string(); });
}

}  // namespace pallax
