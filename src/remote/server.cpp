/*
 * Passes each file operation to the caller's FtpConnection and keeps no state; the size queries
 * differ only in how they report failures and missing files.
 */
#include "remote/server.h"

namespace pallax {

Result<std::int64_t> ServerFileSize(FtpConnection& conn, const std::string& name) { return conn.Size(name); }

Result<bool> ServerFilePresent(FtpConnection& conn, const std::string& name) {
  Result<std::int64_t> size = conn.Size(name);
  if (!size.ok()) return size.error();
  // A missing file's -1 and an empty file's 0 both give false.
  return size.value() > 0;
}

std::int64_t ServerFileSizeOrZero(FtpConnection& conn, const std::string& name) {
  Result<std::int64_t> size = conn.Size(name);
  // A missing file is no error, so its -1 passes through here unchanged.
  return size.ok() ? size.value() : 0;
}

Status DownloadFile(FtpConnection& conn, const std::string& name, const std::filesystem::path& local) {
  return conn.Download(name, local);
}

Status DownloadFileInto(FtpConnection& conn, const std::string& name, TempFile temp) {
  return conn.DownloadInto(name, std::move(temp));
}

Status UploadFile(FtpConnection& conn, const std::filesystem::path& local, const std::string& name) {
  return conn.Upload(local, name);
}

Status DeleteFile(FtpConnection& conn, const std::string& name) { return conn.Delete(name); }

}  // namespace pallax
