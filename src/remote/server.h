// Plain file operations on a server connection, and the presence convention
// (a file counts as present only when its size is above 0). Connecting with
// the program's log lines is in session/connections.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "remote/ftp_connection.h"

namespace pallax {

// SIZE answer; -1 when the file is missing or the size cannot be had.
std::int64_t ServerFileSize(FtpConnection& conn, const std::string& name);
// As ServerFileSize, but any error gives 0.
std::int64_t ServerFileSizeOrZero(FtpConnection& conn, const std::string& name);
inline bool ServerFilePresent(FtpConnection& conn, const std::string& name) { return ServerFileSize(conn, name) > 0; }

Status DownloadFile(FtpConnection& conn, const std::string& name, const std::filesystem::path& local);
Status UploadFile(FtpConnection& conn, const std::filesystem::path& local, const std::string& name);
Status DeleteFile(FtpConnection& conn, const std::string& name);

}  // namespace pallax
