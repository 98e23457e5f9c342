#include "session/connections.h"

#include <cstdint>
#include <string>

#include "session/app_context.h"

namespace pallax {

bool ConnectServer(AppContext& ctx) {
  FtpConnection& conn = ctx.mainConn;
  Status connected;
  int port = 0;
  {
    // The connection is held only while connecting: the window calls below
    // may wait for the user-interface thread, which may itself be waiting
    // for this connection.
    auto lock = conn.Lock();
    if (conn.Connected()) return true;
    conn.SetDirectory(ctx.state.ServerDir);
    port = conn.Params().port;
    connected = conn.Connect();
  }
  if (connected) return true;
  // A program that is closing reports nothing more.
  if (connected.error().code == kFtpAborted) return false;

  if (connected.error().code == kFtpDirectoryFailed) {
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.log.AddLogLine("ERROR: Read Server Directory...ERROR!");
    ctx.Ui().ShowLogWindow();
  } else {
    ctx.log.AddLogLine("Connection Error: " + connected.error().message + "    (Port: " + std::to_string(port) + ")");
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.Ui().ShowLogWindow();
  }
  return false;
}

bool ConnectSecondary(AppContext& ctx, FtpConnection& conn, int marker) {
  conn.CopyCredentialsFrom(ctx.mainConn);
  Status connected;
  {
    auto lock = conn.Lock();
    if (conn.Connected()) return true;
    conn.SetDirectory(ctx.state.ServerDir);
    connected = conn.Connect();
  }
  if (connected) return true;
  if (connected.error().code == kFtpAborted) return false;

  const std::string m = std::to_string(marker);
  if (connected.error().code == kFtpDirectoryFailed) {
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.log.AddLogLine("ERROR: Read Server Directory " + m + " ...ERROR!");
  } else {
    ctx.log.AddLogLine("ERROR: Connect to Server " + m + " ...ERROR!");
    ctx.Ui().SetMainWindowEnabled(true);
  }
  return false;
}

void WireMainConnection(AppContext& ctx) {
  ctx.mainConn.SetDisconnectHandler([&ctx] { (void)ConnectServer(ctx); });
  ctx.mainConn.SetProgressHandler([&ctx](std::int64_t bytes) {
    // The bar's position is a 32-bit value: it takes the lower 32 bits.
    // The connection already ignores an exception from a progress handler,
    // so a failing display cannot break the transfer.
    const auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes & 0xffffffffLL));
    ctx.Ui().SetTransferPosition(position);
  });
}

}  // namespace pallax
