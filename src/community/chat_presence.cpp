/*
 * Shows through a marker file on the server that an admin is online. Announce writes the marker
 * and Withdraw deletes it, both doing nothing, successfully, unless AnnouncesAdminPresence agrees.
 * The announced_ flag records a successful write, so that WithdrawAtEnd knows whether there is a
 * marker to remove at closing. RefreshChatSide is the reading side: it checks the marker and
 * fetches the donor list.
 */
#include "community/chat_presence.h"

#include <system_error>

#include "remote/server.h"
#include "remote/server_write.h"
#include "session/app_context.h"
#include "session/connections.h"

namespace pallax {

namespace fs = std::filesystem;

bool AnnouncesAdminPresence(const AppContext& ctx) {
  // With an empty DataDir the path below would be relative and would be looked up in the current
  // directory.
  if (!ctx.state.AdminMode || ctx.state.DataDir.empty()) return false;
  std::error_code ec;
  // The error_code form does not throw on a file system error; such an error counts as not opted
  // in.
  return fs::exists(ctx.state.DataDir / kAdminChatOptInName, ec);
}

Status AdminPresence::Announce(AppContext& ctx) {
  if (!AnnouncesAdminPresence(ctx)) return Status::Ok();
  LineList marker;
  marker.Add("ONLINE");
  const fs::path stateFile = ctx.state.DataDir / "Admin" / kAdminChatStateName;
  std::error_code ec;
  fs::create_directories(stateFile.parent_path(), ec);
  Status sent = ConnectServer(ctx) ? Status::Ok() : Status(MakeError("No connection to the server."));
  if (sent.ok()) sent = WriteServerLines(ctx.mainConn, marker, kAdminPresenceName, stateFile);
  if (!sent.ok()) {
    ctx.log.AddLogLine(std::string("ERROR: ") + kAdminPresenceName + ": " + sent.error().message);
    ctx.ShowError(sent.error().message);
    return sent;
  }
  announced_ = true;
  return Status::Ok();
}

namespace {

// Deletes the marker; a marker that is not there counts as deleted.
Status DeleteMarker(AppContext& ctx) {
  if (!ConnectServer(ctx)) return MakeError("No connection to the server.");
  Result<std::int64_t> size = ServerFileSize(ctx.mainConn, kAdminPresenceName);
  if (!size.ok()) return size.error();
  // A negative size means that the file is absent; an empty marker, size 0, is still deleted.
  if (size.value() < 0) return Status::Ok();
  return DeleteFile(ctx.mainConn, kAdminPresenceName);
}

}  // namespace

Status AdminPresence::Withdraw(AppContext& ctx) {
  // If the opt-in file has gone since Announce, this returns success without deleting. announced_
  // then stays true, and WithdrawAtEnd, which looks only at that flag, still removes the marker.
  if (!AnnouncesAdminPresence(ctx)) return Status::Ok();
  Status deleted = DeleteMarker(ctx);
  if (!deleted.ok()) {
    ctx.log.AddLogLine(std::string("ERROR: ") + kAdminPresenceName + ": " + deleted.error().message);
    ctx.ShowError(deleted.error().message);
    return deleted;
  }
  announced_ = false;
  return Status::Ok();
}

void AdminPresence::WithdrawAtEnd(AppContext& ctx) {
  if (!announced_) return;
  // A connection of its own: a worker may still hold the main connection
  // while the program closes.
  FtpConnection conn("presence");
  conn.SetParams(ctx.mainConn.Params());
  Status deleted = conn.Connect();
  if (deleted.ok()) {
    Result<std::int64_t> size = conn.Size(kAdminPresenceName);
    if (!size.ok()) deleted = size.error();
    else if (size.value() >= 0) deleted = conn.Delete(kAdminPresenceName);
  }
  // Reached on success and failure alike; deleted keeps the error of the step that failed, for the
  // log line below.
  conn.Disconnect();
  if (!deleted.ok()) {
    ctx.log.AddLogLine(std::string("ERROR: ") + kAdminPresenceName + " stays on the server: " + deleted.error().message);
    return;
  }
  announced_ = false;
}

ChatSideState RefreshChatSide(AppContext& ctx) {
  ChatSideState out;
  const fs::path copy = ctx.state.DataDir / kDonorListName;
  if (ConnectServer(ctx)) {
    if (Result<std::int64_t> size = ServerFileSize(ctx.mainConn, kAdminPresenceName); size.ok()) {
      // An empty marker counts as offline here, and so does an absent one. If the size cannot be
      // read, adminOnline keeps its default.
      out.adminOnline = size.value() > 0;
    }
    (void)DownloadFile(ctx.mainConn, kDonorListName, copy);  // a failure keeps the copy from before
  }
  std::error_code ec;
  // Also runs without a connection, so the donors can come from an earlier download.
  if (fs::is_regular_file(copy, ec)) {
    LineList donors;
    if (donors.Load(copy).ok()) out.donors = std::move(donors);
  }
  return out;
}

}  // namespace pallax
