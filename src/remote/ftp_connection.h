// One FTP connection (control connection kept open between transfers).
//
// Built on libcurl: one easy handle per connection, driven through a multi
// handle with a short poll so small transfers have low latency with any server.
// Passive mode with EPSV ("EPSV ALL" when the server lists EPSV in FEAT), binary
// transfers, TCP keep-alive (5 s idle, 60 s interval) and a connect time-out.
// A server is never waited for without end: a transfer whose average speed
// stays below 1 KB/s for 30 s is aborted, and so is a wait of more than 30 s
// for one reply (FtpTimeLimits). Nor is a download taken without end: each
// has a size cap and a total time limit by the kind of file its name tells
// (FtpDownloadLimits), text files far below archives.
//
// A connection is used by one thread at a time: every public call takes the
// connection's lock, and a caller that needs several calls in a row holds
// Lock() around them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/temp_file.h"

namespace pallax {

struct FtpParams {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  std::string directory;  // working directory, e.g. "/Pallax4/ModularServer"
};

// How long a slow or silent server is waited for.
struct FtpTimeLimits {
  long lowSpeedBytesPerSecond = 1024;  // a transfer slower than this on average ...
  long lowSpeedSeconds = 30;           // ... for this long is aborted
  long replyTimeoutSeconds = 30;       // longest wait for one reply of the server
};
inline constexpr FtpTimeLimits kFtpTimeLimits{};
// Longest wait for a connection to be made, the server's greeting included.
inline constexpr long kFtpConnectTimeoutSeconds = 15;

// The kinds of file the program downloads, told by the name's extension
// (letter case ignored): ".zip" archives, ".jpg", ".jpeg", ".png", ".gif"
// and ".bmp" pictures, ".exe" and ".msi" programs; everything else (lists,
// records, settings, option files, messages, language files, logs) is text.
enum class DownloadKind { kText, kPicture, kArchive, kProgram };
DownloadKind DownloadKindOf(const std::string& remote_name);
// "text file", "picture", "archive", "program".
const char* DownloadKindName(DownloadKind kind);

// The most one download may take: bytes (a server that announces or sends
// more is cut off) and seconds from the start of the request to its end.
struct DownloadLimit {
  std::int64_t maxBytes;
  long maxSeconds;
};
struct FtpDownloadLimits {
  DownloadLimit text{8LL << 20, 120};  // 8 MiB: no text file is loaded past that (kMaxTextFileBytes)
  DownloadLimit picture{16LL << 20, 600};
  DownloadLimit archive{4LL << 30, 3 * 3600};  // 4 GiB: the unpacked size an archive may declare
  DownloadLimit program{512LL << 20, 3600};
  const DownloadLimit& For(DownloadKind kind) const;
};
inline constexpr FtpDownloadLimits kFtpDownloadLimits{};

enum FtpErrorCode {
  kFtpConnectFailed = 1,   // TCP connect, resolve or login failed
  kFtpDirectoryFailed,     // changing to the working directory failed
  kFtpFileMissing,         // the server refused the file
  kFtpTransferFailed,      // broken connection, time-out, too slow, not the announced size
  kFtpLocalFile,           // local file could not be read or written
  kFtpNotConnected,
  kFtpInvalidName,         // a remote name that is not a plain file name
  kFtpCommandRefused,      // the server answered a command (RNFR, RNTO) with a refusal
  kFtpAborted,             // Abort() was called: the program is closing
  kFtpTooLarge,            // a download larger than its kind's cap (FtpDownloadLimits)
  kFtpTookTooLong,         // a download not complete within its kind's time limit
  kFtpDiskFull,            // the local disk is full (or the user's quota is used up)
};

class FtpConnection {
 public:
  using ProgressFn = std::function<void(std::int64_t bytes_so_far)>;

  explicit FtpConnection(std::string name);
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  const std::string& name() const { return name_; }

  void SetParams(const FtpParams& params);
  FtpParams Params() const;
  // Copies user name, password, port and host (in this order) from another
  // connection; the working directory is left as it is.
  void CopyCredentialsFrom(const FtpConnection& other);
  void SetDirectory(const std::string& directory);
  // Replaces kFtpTimeLimits (tests shorten them); applies to the next request.
  void SetTimeLimits(const FtpTimeLimits& limits);
  // Replaces kFtpDownloadLimits (tests make them small); applies to the next download.
  void SetDownloadLimits(const FtpDownloadLimits& limits);

  // True while the control connection made by Connect() is believed open
  // (not closed by Disconnect(), by a failure, or by the server).
  bool Connected() const;
  // Connects, logs in and changes to the working directory; closes a
  // connection that was open before. Error codes: kFtpConnectFailed with the
  // library's text, kFtpDirectoryFailed (the connection is then closed again,
  // so Connected() is true only in the working directory).
  Status Connect();
  // Closes the control connection and then, when Connect() had succeeded
  // since the last Disconnect(), calls the disconnect handler (after this
  // connection's own lock is released).
  void Disconnect();

  // Remote names are plain file names in the working directory: names with
  // '/', '\\' or control characters, "." and ".." are refused (kFtpInvalidName).
  // Operations need a connection made by Connect(); one whose control
  // connection has been closed fails with kFtpNotConnected until the next
  // Connect().

  // SIZE of a file in the working directory; -1 when the server refuses it.
  // Errors only for a broken connection.
  Result<std::int64_t> Size(const std::string& remote_name);
  // Downloads into local_path through a temporary file beside it; the target
  // is replaced only when the download is complete: the server ended the
  // transfer with a success reply and, when it announced a size (SIZE),
  // sent exactly that many bytes. A server that sends more than it announced
  // is cut off at once. Otherwise the old local file stays as it was and the
  // temporary file is removed. The error names the cause: kFtpTooLarge (more
  // than the cap of the file's kind, announced or sent), kFtpTookTooLong (the
  // kind's time limit passed; the control connection is closed, since the
  // server's state is not known), kFtpDiskFull, kFtpLocalFile.
  Status Download(const std::string& remote_name, const std::filesystem::path& local_path);
  // The same into temp, a file the caller made for it (CreateTempBeside) and
  // hands over open: closed in any case, and on failure removed. A caller
  // that keeps a download under its temporary name for a while renames it
  // later without a second temporary file.
  Status DownloadInto(const std::string& remote_name, TempFile temp);
  // Uploads, replacing the remote file.
  Status Upload(const std::filesystem::path& local_path, const std::string& remote_name);
  Status Delete(const std::string& remote_name);
  // RNFR from, RNTO to: renames a file of the working directory. Whether an
  // existing file named `to` is replaced depends on the server; a server that
  // refuses (or refuses the rename at all) gives kFtpCommandRefused with its
  // reply, and then nothing was renamed.
  Status Rename(const std::string& from, const std::string& to);
  // NLST of the working directory: the plain names it holds (any folder part
  // a server puts before a name is dropped).
  Result<std::vector<std::string>> ListNames();

  // Called on the transferring thread with the running byte count, while the
  // connection is held: the handler must not use this connection.
  void SetProgressHandler(ProgressFn fn);
  // Called after Disconnect() (the main connection reconnects from here).
  void SetDisconnectHandler(std::function<void()> fn);

  // Ends a transfer that runs on another thread within a few milliseconds and
  // makes every later call fail with kFtpAborted: the program is closing.
  // Safe from any thread, without holding the connection.
  void Abort();
  bool Aborted() const;

  // Holds the connection for a sequence of calls from one thread.
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mu_); }
  // The same without waiting: the lock owns nothing while another thread holds the connection.
  std::unique_lock<std::recursive_mutex> TryLock() const { return std::unique_lock(mu_, std::try_to_lock); }

 private:
  struct Impl;
  // Receives remote_name into temp (closed in any case); the caller holds mu_.
  Status Receive(const std::string& remote_name, const TempFile& temp, std::int64_t& total);

  std::string name_;
  mutable std::recursive_mutex mu_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pallax
