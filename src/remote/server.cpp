#include "remote/server.h"

#include "session/app_context.h"

namespace pallax {

bool ConnectServer(AppContext& ctx) {
  FtpConnection& conn = ctx.mainConn;
  Status st;
  int port = 0;
  {
    // The connection is held only while connecting: the window calls below
    // may wait for the user-interface thread, which may itself be waiting
    // for this connection.
    auto lock = conn.Lock();
    if (conn.Connected()) return true;
    conn.SetDirectory(ctx.state.ServerDir);
    port = conn.Params().port;
    st = conn.Connect();
  }
  if (st) return true;

  if (st.error().code == kFtpDirectoryFailed) {
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.log.AddLogLine("ERROR: Read Server Directory...ERROR!");
    ctx.Ui().ShowLogWindow();
  } else {
    ctx.log.AddLogLine("Connection Error: " + st.error().message + "    (Port: " + std::to_string(port) + ")");
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.Ui().ShowLogWindow();
  }
  return false;
}

bool ConnectSecondary(AppContext& ctx, FtpConnection& conn, int marker) {
  conn.CopyCredentialsFrom(ctx.mainConn);
  Status st;
  {
    auto lock = conn.Lock();
    if (conn.Connected()) return true;
    conn.SetDirectory(ctx.state.ServerDir);
    st = conn.Connect();
  }
  if (st) return true;

  const std::string m = std::to_string(marker);
  if (st.error().code == kFtpDirectoryFailed) {
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.log.AddLogLine("ERROR: Read Server Directory " + m + " ...ERROR!");
  } else {
    ctx.log.AddLogLine("ERROR: Connect to Server " + m + " ...ERROR!");
    ctx.Ui().SetMainWindowEnabled(true);
  }
  return false;
}

void WireMainConnection(AppContext& ctx) {
  ctx.mainConn.SetDisconnectHandler([&ctx] { ConnectServer(ctx); });
  ctx.mainConn.SetProgressHandler([&ctx](std::int64_t bytes) {
    // The bar's position is a 32-bit value: it takes the lower 32 bits.
    const auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes & 0xffffffffLL));
    try {
      ctx.Ui().SetTransferPosition(position);
    } catch (...) {
      // A failed progress display is ignored.
    }
  });
}

std::int64_t ServerFileSize(FtpConnection& conn, const std::string& name) {
  Result<std::int64_t> size = conn.Size(name);
  return size.ok() ? size.value() : -1;
}

std::int64_t ServerFileSizeOrZero(FtpConnection& conn, const std::string& name) {
  Result<std::int64_t> size = conn.Size(name);
  return size.ok() ? size.value() : 0;
}

Status DownloadFile(FtpConnection& conn, const std::string& name, const std::filesystem::path& local) {
  return conn.Download(name, local);
}

Status UploadFile(FtpConnection& conn, const std::filesystem::path& local, const std::string& name) {
  return conn.Upload(local, name);
}

Status DeleteFile(FtpConnection& conn, const std::string& name) { return conn.Delete(name); }

}  // namespace pallax
