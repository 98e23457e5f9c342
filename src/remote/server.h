// Plain file operations on a server connection, and the presence convention
// (a file counts as present only when its size is above 0). Connecting with
// the program's log lines is in session/connections.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "remote/ftp_connection.h"

namespace pallax {

// SIZE answer; -1 when the server refuses SIZE for the file (it is missing).
// A broken connection or any other failure is an error, never "missing".
Result<std::int64_t> ServerFileSize(FtpConnection& conn, const std::string& name);
// As ServerFileSize, but any error gives 0 (the progress bar's maximum).
std::int64_t ServerFileSizeOrZero(FtpConnection& conn, const std::string& name);
// Whether the file is present (size above 0); an error as ServerFileSize.
Result<bool> ServerFilePresent(FtpConnection& conn, const std::string& name);

Status DownloadFile(FtpConnection& conn, const std::string& name, const std::filesystem::path& local);
// The same into a temporary file the caller made and keeps (FtpConnection::DownloadInto).
Status DownloadFileInto(FtpConnection& conn, const std::string& name, TempFile temp);
Status UploadFile(FtpConnection& conn, const std::filesystem::path& local, const std::string& name);
Status DeleteFile(FtpConnection& conn, const std::string& name);

}  // namespace pallax
