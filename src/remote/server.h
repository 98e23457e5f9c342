// The program's use of its server connections: connecting with the program's
// own log lines, and the presence convention (a file counts as present only
// when its size is above 0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/ui_host.h"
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

// Installs the main connection's disconnect event (reconnects through
// ConnectServer) and its progress event (ProgressBar1).
void WireMainConnection(AppContext& ctx);

// SIZE answer; -1 when the file is missing or the size cannot be had.
std::int64_t ServerFileSize(FtpConnection& conn, const std::string& name);
// As ServerFileSize, but any error gives 0.
std::int64_t ServerFileSizeOrZero(FtpConnection& conn, const std::string& name);
inline bool ServerFilePresent(FtpConnection& conn, const std::string& name) { return ServerFileSize(conn, name) > 0; }

Status DownloadFile(FtpConnection& conn, const std::string& name, const std::filesystem::path& local);
Status UploadFile(FtpConnection& conn, const std::filesystem::path& local, const std::string& name);
Status DeleteFile(FtpConnection& conn, const std::string& name);

}  // namespace pallax
