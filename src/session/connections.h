// The program's use of its server connections: connecting with the program's
// own log lines and window effects, and the main connection's handlers.
//
// Called on the user-interface thread or a worker; a connection is held only
// while it connects, never during the window calls that report a failure.
// A failure leaves the connection closed.
#pragma once

#include "remote/ftp_connection.h"

namespace pallax {

struct AppContext;

// Makes sure the main connection is connected and in ServerDir. On failure
// logs "Connection Error: <text>    (Port: <port>)" or
// "ERROR: Read Server Directory...ERROR!", enables the main window, shows the
// log window and returns false: the calling action ends.
bool ConnectServer(AppContext& ctx);

// Picture connection (marker 2) or database connection (marker 3): copies the
// main connection's credentials and connects when not connected. On failure
// logs "ERROR: Connect to Server <marker> ...ERROR!" or
// "ERROR: Read Server Directory <marker> ...ERROR!", enables the main window
// and returns false.
bool ConnectSecondary(AppContext& ctx, FtpConnection& conn, int marker);

// Installs the main connection's disconnect handler (reconnects through
// ConnectServer) and its progress handler (ProgressBar1 through
// UiHost::SetTransferPosition). The AppContext constructor calls it, so every
// context the windows, the console and the tests build is wired the same way;
// nothing else needs to.
void WireMainConnection(AppContext& ctx);

}  // namespace pallax
