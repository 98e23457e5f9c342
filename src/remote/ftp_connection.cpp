#include "remote/ftp_connection.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/temp_file.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

// How long one wait for socket activity may last. Some server replies do
// not wake a wait on the sockets, so such a wait ends only with its time-out.
// libcurl's easy interface waits up to a second at a time: with pyftpdlib it
// stalled about a second on a third of small downloads. After any activity
// libcurl is asked again at once (a reply it has read may let it go on, to
// the data connection after EPSV for one, without a socket to wait on);
// then waits start at 1 ms and grow to at most 10 ms while nothing happens.
constexpr int kFirstPollTimeoutMs = 1;
constexpr int kPollTimeoutMs = 10;

constexpr long kConnectTimeoutS = kFtpConnectTimeoutSeconds;
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr long kKeepIdleS = 5;
constexpr long kKeepIntervalS = 60;
// An idle control connection is kept for as long as the server keeps it
// (libcurl would otherwise replace it with a new one after two minutes).
constexpr long kMaxIdleS = 365L * 24 * 3600;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A remote name addresses one file in the working directory. Anything that
// could reach another directory or inject a command is refused.
bool IsPlainRemoteName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string Escape(const std::string& text) {
  char* out = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!out) return {};
  std::string result(out);
  curl_free(out);
  return result;
}

// The URL path part of a working directory ("" for the login directory). An
// absolute directory starts with %2F so that libcurl changes to it from the
// root, not from the login directory.
std::string DirectoryUrlPart(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return {};
  std::string out;
  std::size_t pos = 0;
  if (dir.front() == '/') {
    out = "%2F";
    pos = 1;
  }
  if (pos == dir.size()) return out;  // the root itself
  for (bool first = true;; first = false) {
    std::size_t slash = dir.find('/', pos);
    if (!first) out += '/';
    out += Escape(dir.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return out;
}

// Whether the FEAT reply among the server's replies lists EPSV. The reply is
// "211-..." up to "211 ...", one feature per line, each starting with a blank
// (RFC 2389); other replies (a greeting, for instance) are not looked at.
bool FeatListsEpsv(const std::vector<std::string>& replies) {
  bool in_feat = false;
  for (const std::string& line : replies) {
    if (!in_feat) {
      in_feat = line.rfind("211-", 0) == 0;
      continue;
    }
    if (line.rfind("211 ", 0) == 0 || line == "211") break;
    std::size_t b = line.find_first_not_of(' ');
    if (b == 0 || b == std::string::npos) continue;
    std::size_t e = line.find(' ', b);
    std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == "EPSV") return true;
  }
  return false;
}

// The number of a "213 <size>" reply to SIZE; -1 for any other line.
std::int64_t SizeReply(const std::string& line) {
  if (line.size() < 5 || line.compare(0, 4, "213 ") != 0) return -1;
  std::int64_t value = 0;
  std::size_t i = 4;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (line[i] - '0');
  }
  if (i == 4) return -1;
  while (i < line.size() && line[i] == ' ') ++i;
  return i == line.size() ? value : -1;
}

bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = name[name.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

struct CurlList {
  curl_slist* list = nullptr;
  CurlList() = default;
  explicit CurlList(const std::string& item) { list = curl_slist_append(nullptr, item.c_str()); }
  ~CurlList() { curl_slist_free_all(list); }
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;
};

}  // namespace

DownloadKind DownloadKindOf(const std::string& remote_name) {
  auto any = [&](std::initializer_list<std::string_view> suffixes) {
    for (std::string_view suffix : suffixes) {
      if (EndsWithNoCase(remote_name, suffix)) return true;
    }
    return false;
  };
  if (any({".zip"})) return DownloadKind::kArchive;
  if (any({".jpg", ".jpeg", ".png", ".gif", ".bmp"})) return DownloadKind::kPicture;
  if (any({".exe", ".msi"})) return DownloadKind::kProgram;
  return DownloadKind::kText;
}

const char* DownloadKindName(DownloadKind kind) {
  switch (kind) {
    case DownloadKind::kPicture:
      return "picture";
    case DownloadKind::kArchive:
      return "archive";
    case DownloadKind::kProgram:
      return "program";
    case DownloadKind::kText:
      break;
  }
  return "text file";
}

const DownloadLimit& FtpDownloadLimits::For(DownloadKind kind) const {
  switch (kind) {
    case DownloadKind::kPicture:
      return picture;
    case DownloadKind::kArchive:
      return archive;
    case DownloadKind::kProgram:
      return program;
    case DownloadKind::kText:
      break;
  }
  return text;
}

struct FtpConnection::Impl {
  FtpParams params;       // set by SetParams and friends; used by the next Connect
  FtpParams active;       // what the open connection was made with
  FtpTimeLimits limits = kFtpTimeLimits;
  FtpDownloadLimits download_limits = kFtpDownloadLimits;
  bool connected = false;  // Connect succeeded and no failure closed the connection since
  bool opened = false;     // Connect succeeded since the last Disconnect (disconnect event)
  bool epsv_all = false;   // the server listed EPSV in its FEAT reply
  std::atomic<bool> aborted{false};  // Abort(): read without the connection's lock

  CURLM* multi = nullptr;  // owns the connection cache, so the control connection lives here
  CURL* easy = nullptr;
  curl_socket_t control = CURL_SOCKET_BAD;
  char errbuf[CURL_ERROR_SIZE] = {};

  ProgressFn progress;
  std::function<void()> on_disconnect;

  // State of the request in progress.
  std::vector<std::string> replies;
  std::FILE* out = nullptr;
  // The download file's buffer: the data arrives in large pieces, and one
  // write call takes each of them.
  std::vector<char> out_buffer;
  std::FILE* in = nullptr;
  std::string* listing = nullptr;  // a directory listing is collected here
  bool uploading = false;
  bool report_progress = false;
  bool local_error = false;
  bool connecting = false;          // Connect() runs: a new control connection is expected
  bool refused_reconnect = false;   // libcurl wanted a new control connection
  std::int64_t reported = 0;
  // A download: the size the server announced (-1: none), bytes received, and
  // whether it sent more than it announced.
  bool watch_size = false;
  std::int64_t announced = -1;
  std::int64_t received = 0;
  bool overrun = false;
  // A download's cap (-1: none) and deadline, and which of them ended it;
  // errno of a failed write to the local file.
  std::int64_t max_bytes = -1;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool too_large = false;
  bool too_long = false;
  int write_errno = 0;

  ~Impl() { CloseHandles(); }

  void CloseHandles() {
    // Cleaning up the multi handle closes the cached control connection
    // (libcurl says QUIT first).
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
    multi = nullptr;
    easy = nullptr;
    control = CURL_SOCKET_BAD;
  }

  bool ControlAlive() const {
    if (control == CURL_SOCKET_BAD) return false;
    // An idle control connection has nothing to read: readable means the
    // server closed it or sent its closing reply.
    pollfd p{control, POLLIN | POLLPRI | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  std::string BaseUrl() const { return "ftp://" + active.host + ":" + std::to_string(active.port); }
  std::string DirUrl() const {
    std::string dir = DirectoryUrlPart(active.directory);
    return BaseUrl() + "/" + (dir.empty() ? "" : dir + "/");
  }
  std::string FileUrl(const std::string& name) const { return DirUrl() + Escape(name); }

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The only 213 reply of a download is the one to its SIZE.
    if (self->watch_size && self->announced < 0) self->announced = SizeReply(line);
    self->replies.push_back(std::move(line));
    return size * n;
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->listing) {
      self->listing->append(data, size * n);
      return size * n;
    }
    if (!self->out) return size * n;
    self->received += static_cast<std::int64_t>(size * n);
    if (self->max_bytes >= 0 && (self->announced > self->max_bytes || self->received > self->max_bytes)) {
      self->too_large = true;
      return 0;  // aborts the transfer
    }
    if (self->announced >= 0 && self->received > self->announced) {
      self->overrun = true;
      return 0;  // aborts the transfer
    }
    errno = 0;
    std::size_t written = std::fwrite(data, 1, size * n, self->out);
    if (written != size * n) {
      self->local_error = true;
      self->write_errno = errno;
    }
    return written;
  }

  static size_t OnRead(char* buffer, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (!self->in) return 0;
    std::size_t got = std::fread(buffer, 1, size * n, self->in);
    if (got == 0 && std::ferror(self->in)) {
      self->local_error = true;
      return CURL_READFUNC_ABORT;
    }
    return got;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* self = static_cast<Impl*>(user);
    if (self->aborted) return 1;  // libcurl ends the transfer
    if (self->report_progress) self->Report(self->uploading ? ulnow : dlnow);
    return 0;
  }

  void Report(std::int64_t bytes) {
    if (bytes <= reported || !progress) return;
    reported = bytes;
    try {
      progress(bytes);
    } catch (...) {
      // A failing progress display must not break the transfer.
    }
  }

  bool CreateHandles() {
    GlobalInit();
    multi = curl_multi_init();
    easy = curl_easy_init();
    if (!multi || !easy) return false;
    CURL* e = easy;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(e, CURLOPT_FTP_USE_EPRT, 1L);
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, kKeepIdleS);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, kKeepIntervalS);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    ApplyTimeLimits();
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, kMaxIdleS);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    // Large reads: a 1 MB archive takes a few dozen receive calls and file
    // writes instead of a few hundred.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_USERNAME, active.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, active.password.c_str());
    return true;
  }

  void ApplyTimeLimits() {
    if (!easy) return;
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.replyTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
  }

  struct Request {
    std::string url;
    bool nobody = false;
    bool upload = false;
    curl_off_t upload_size = 0;
    bool list_names = false;          // NLST of the directory URL
    curl_slist* quote = nullptr;      // before the directory change (new connection) or the transfer
    curl_slist* postquote = nullptr;  // after the directory change
    curl_slist* prequote = nullptr;   // right before the transfer command
    // A download that asks the size itself (prequote SIZE) instead of
    // letting libcurl stop at the announced size.
    bool own_size_check = false;
    // A download's limits: at most this many bytes (-1: no cap) within this
    // many seconds (0: no limit).
    std::int64_t max_bytes = -1;
    long max_seconds = 0;
  };

  // Runs one request on the easy handle through the multi handle and returns
  // libcurl's result. Afterwards `control` is the control connection's
  // socket, or CURL_SOCKET_BAD when libcurl closed it.
  CURLcode Perform(const Request& r) {
    CURL* e = easy;
    errbuf[0] = '\0';
    replies.clear();
    local_error = false;
    refused_reconnect = false;
    reported = 0;
    watch_size = r.own_size_check;
    announced = -1;
    received = 0;
    overrun = false;
    max_bytes = r.max_bytes;
    deadline.reset();
    if (r.max_seconds > 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(r.max_seconds);
    too_large = false;
    too_long = false;
    write_errno = 0;
    uploading = r.upload;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOBODY, r.nobody ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_UPLOAD, r.upload ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, r.upload ? r.upload_size : static_cast<curl_off_t>(-1));
    curl_easy_setopt(e, CURLOPT_DIRLISTONLY, r.list_names ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_QUOTE, r.quote);
    curl_easy_setopt(e, CURLOPT_POSTQUOTE, r.postquote);
    curl_easy_setopt(e, CURLOPT_PREQUOTE, r.prequote);
    curl_easy_setopt(e, CURLOPT_IGNORE_CONTENT_LENGTH, r.own_size_check ? 1L : 0L);

    CURLcode result = CURLE_OK;
    CURLMcode mc = curl_multi_add_handle(multi, e);
    if (mc != CURLM_OK) {
      std::snprintf(errbuf, sizeof errbuf, "%s", curl_multi_strerror(mc));
      return CURLE_FAILED_INIT;
    }
    int running = 0;
    int wait_ms = 0;
    mc = curl_multi_perform(multi, &running);
    bool abortedHere = false;
    while (mc == CURLM_OK && running > 0) {
      if (aborted) {
        abortedHere = true;
        break;
      }
      if (deadline && std::chrono::steady_clock::now() > *deadline) {
        too_long = true;
        abortedHere = true;
        break;
      }
      int active = 0;
      mc = curl_multi_poll(multi, nullptr, 0, wait_ms, &active);
      // No wait right after activity, longer ones while nothing happens.
      wait_ms = active > 0 ? 0 : std::clamp(2 * wait_ms, kFirstPollTimeoutMs, kPollTimeoutMs);
      if (mc == CURLM_OK) mc = curl_multi_perform(multi, &running);
    }
    if (abortedHere) {
      // Left in the middle of a request: the control connection is closed
      // by the caller (Transfer), since its state is not known.
      result = too_long ? CURLE_OPERATION_TIMEDOUT : CURLE_ABORTED_BY_CALLBACK;
      std::snprintf(errbuf, sizeof errbuf, "%s", too_long ? "Transfer took too long." : "Transfer aborted.");
    } else if (mc != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      std::snprintf(errbuf, sizeof errbuf, "%s", curl_multi_strerror(mc));
    } else {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
      }
    }
    // The finished transfer hands its connection back to the multi handle's
    // cache; this reads the control socket of that cached connection.
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(e, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK) sock = CURL_SOCKET_BAD;
    control = sock;
    curl_multi_remove_handle(multi, e);
    uploading = false;
    if (abortedHere) CloseHandles();
    return result;
  }

  // The server's last reply when it refused something ("421 ..."), else "".
  std::string RefusalReply() const {
    if (replies.empty()) return {};
    const std::string& last = replies.back();
    const bool refusal = last.size() >= 3 && (last[0] == '4' || last[0] == '5') &&
                         std::isdigit(static_cast<unsigned char>(last[1])) &&
                         std::isdigit(static_cast<unsigned char>(last[2]));
    return refusal ? last : std::string();
  }

  std::string ErrorText(CURLcode code) const {
    if (code == CURLE_OPERATION_TIMEDOUT) {
      if (std::strncmp(errbuf, "Operation too slow", 18) == 0) {
        return "The server sends too slowly: less than " + std::to_string(limits.lowSpeedBytesPerSecond) +
               " bytes per second for " + std::to_string(limits.lowSpeedSeconds) + " s";
      }
      // While a connection is being made (the greeting and the login
      // included) the connect limit ends the wait when it is the shorter one.
      const long waited =
          connecting ? std::min(kConnectTimeoutS, limits.replyTimeoutSeconds) : limits.replyTimeoutSeconds;
      return "The server gave no reply within " + std::to_string(waited) + " s";
    }
    if (errbuf[0] != '\0') return errbuf;
    return curl_easy_strerror(code);
  }

  Error TransferError(CURLcode code) const {
    if (local_error) return MakeError(ErrorText(code), kFtpLocalFile);
    // A refusal in the server's own words says more than libcurl's summary
    // of it (libcurl reports a 421 as "Timeout was reached").
    const std::string reply = RefusalReply();
    const std::string text = reply.empty() ? ErrorText(code) : "The server replied: " + reply;
    switch (code) {
      case CURLE_REMOTE_FILE_NOT_FOUND:
      case CURLE_FTP_COULDNT_RETR_FILE:
      case CURLE_REMOTE_ACCESS_DENIED:
      case CURLE_QUOTE_ERROR:
      case CURLE_UPLOAD_FAILED:
        return MakeError(text, kFtpFileMissing);
      case CURLE_WRITE_ERROR:
      case CURLE_READ_ERROR:
        return MakeError(text, kFtpLocalFile);
      default:
        return MakeError(text, kFtpTransferFailed);
    }
  }

  // Before a file operation: the connection must have been made by Connect
  // and still be open. A control connection that the server closed is not
  // replaced behind the caller's back; the caller reconnects.
  Status Usable() {
    if (aborted) return AbortedError();
    if (!connected) return MakeError("Not connected.", kFtpNotConnected);
    if (!ControlAlive()) {
      connected = false;
      CloseHandles();
      return MakeError("Connection closed by the server.", kFtpNotConnected);
    }
    return {};
  }

  // libcurl opens sockets through here. A new control connection (one to
  // the server's control port) is allowed only while Connect() runs: should
  // the control connection have closed, an operation fails instead of
  // logging in again behind the caller's back. Sockets are not inherited by
  // programs this process starts.
  static curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* self = static_cast<Impl*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && !self->connecting && address->family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
      if (ntohs(in->sin_port) == self->active.port) {
        self->refused_reconnect = true;
        return CURL_SOCKET_BAD;
      }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  static Error AbortedError() { return MakeError("Transfer aborted: the program is closing.", kFtpAborted); }

  Status Transfer(const Request& r, CURLcode* code_out = nullptr) {
    CURLcode code = Perform(r);
    if (code_out) *code_out = code;
    if (aborted) {
      connected = false;
      CloseHandles();
      return AbortedError();
    }
    if (too_long) {
      connected = false;
      CloseHandles();
      return MakeError("Transfer took too long.", kFtpTookTooLong);
    }
    if (control == CURL_SOCKET_BAD) connected = false;  // libcurl closed it after a failure
    if (refused_reconnect) {
      connected = false;
      CloseHandles();
      return MakeError("Connection closed by the server.", kFtpNotConnected);
    }
    if (code != CURLE_OK) return TransferError(code);
    return {};
  }
};

namespace {

// A failed write to a download's local file, naming a full disk as such.
Error WriteError(const fs::path& file, int err) {
  if (err == ENOSPC || err == EDQUOT) {
    return MakeError("Cannot write " + file.string() + ": the disk is full (" + std::strerror(err) + ")", kFtpDiskFull);
  }
  return MakeError("Cannot write " + file.string() + (err != 0 ? ": " + std::string(std::strerror(err)) : ""),
                   kFtpLocalFile);
}

}  // namespace

FtpConnection::FtpConnection(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
  GlobalInit();
}

FtpConnection::~FtpConnection() = default;

void FtpConnection::SetParams(const FtpParams& params) {
  std::lock_guard lock(mu_);
  impl_->params = params;
}

FtpParams FtpConnection::Params() const {
  std::lock_guard lock(mu_);
  return impl_->params;
}

void FtpConnection::CopyCredentialsFrom(const FtpConnection& other) {
  if (&other == this) return;
  const FtpParams src = other.Params();
  std::lock_guard lock(mu_);
  impl_->params.user = src.user;
  impl_->params.password = src.password;
  impl_->params.port = src.port;
  impl_->params.host = src.host;
}

void FtpConnection::SetDirectory(const std::string& directory) {
  std::lock_guard lock(mu_);
  impl_->params.directory = directory;
}

void FtpConnection::SetTimeLimits(const FtpTimeLimits& limits) {
  std::lock_guard lock(mu_);
  impl_->limits = limits;
  impl_->ApplyTimeLimits();
}

void FtpConnection::SetDownloadLimits(const FtpDownloadLimits& limits) {
  std::lock_guard lock(mu_);
  impl_->download_limits = limits;
}

bool FtpConnection::Connected() const {
  std::lock_guard lock(mu_);
  return impl_->connected && impl_->ControlAlive();
}

void FtpConnection::Abort() { impl_->aborted = true; }

bool FtpConnection::Aborted() const { return impl_->aborted; }

Status FtpConnection::Connect() {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  if (s.aborted) return Impl::AbortedError();
  s.CloseHandles();
  s.connected = false;
  s.opened = false;
  s.epsv_all = false;
  s.active = s.params;
  if (!s.CreateHandles()) {
    s.CloseHandles();
    return MakeError("Out of memory.", kFtpConnectFailed);
  }
  struct Connecting {
    Impl& s;
    explicit Connecting(Impl& impl) : s(impl) { s.connecting = true; }
    ~Connecting() { s.connecting = false; }
  } connecting(s);

  // Connect and log in; FEAT tells whether the server offers EPSV. A server
  // without FEAT is fine ('*' lets the request go on).
  {
    CurlList feat("*FEAT");
    Impl::Request r;
    r.url = s.BaseUrl() + "/";
    r.nobody = true;
    r.quote = feat.list;
    CURLcode code = s.Perform(r);
    if (s.aborted) {
      s.CloseHandles();
      return Impl::AbortedError();
    }
    if (code != CURLE_OK || s.control == CURL_SOCKET_BAD) {
      std::string text = s.ErrorText(code);
      s.CloseHandles();
      return MakeError(text, kFtpConnectFailed);
    }
    s.epsv_all = FeatListsEpsv(s.replies);
    s.connecting = false;
  }

  // "EPSV ALL" (when offered), then the working directory.
  {
    CurlList epsv("*EPSV ALL");
    Impl::Request r;
    r.url = s.DirUrl();
    r.nobody = true;
    r.quote = s.epsv_all ? epsv.list : nullptr;
    CURLcode code = s.Perform(r);
    if (s.aborted) {
      s.CloseHandles();
      return Impl::AbortedError();
    }
    if (code != CURLE_OK || s.control == CURL_SOCKET_BAD) {
      std::string text = s.ErrorText(code);
      s.CloseHandles();
      return MakeError(text, kFtpDirectoryFailed);
    }
  }

  s.connected = true;
  s.opened = true;
  return {};
}

void FtpConnection::Disconnect() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mu_);
    Impl& s = *impl_;
    const bool was_open = s.opened;
    s.CloseHandles();
    s.connected = false;
    s.opened = false;
    if (was_open) handler = s.on_disconnect;
  }
  if (handler) handler();
}

Result<std::int64_t> FtpConnection::Size(const std::string& remote_name) {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  if (!IsPlainRemoteName(remote_name)) return MakeError("Invalid remote file name: " + remote_name, kFtpInvalidName);
  if (Status st = s.Usable(); !st) return st.error();

  Impl::Request r;
  r.url = s.FileUrl(remote_name);
  r.nobody = true;
  CURLcode code = CURLE_OK;
  Status st = s.Transfer(r, &code);
  if (code == CURLE_REMOTE_FILE_NOT_FOUND) return std::int64_t{-1};
  if (!st) return st.error();
  curl_off_t size = -1;
  if (curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) size = -1;
  return static_cast<std::int64_t>(size < 0 ? -1 : size);
}

Status FtpConnection::Download(const std::string& remote_name, const fs::path& local_path) {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  if (!IsPlainRemoteName(remote_name)) return MakeError("Invalid remote file name: " + remote_name, kFtpInvalidName);
  if (Status st = s.Usable(); !st) return st.error();

  // The file arrives under a temporary name beside the target and takes the
  // target's name only when complete.
  Result<TempFile> created = CreateTempBeside(local_path);
  if (!created.ok()) {
    return MakeError("Cannot create a file in " + local_path.parent_path().string() + ": " + created.error().message,
                     kFtpLocalFile);
  }
  const fs::path temp = created->path;
  std::int64_t total = 0;
  Status st = Receive(remote_name, *created, total);
  std::error_code ec;
  if (st) {
    fs::rename(temp, local_path, ec);
    if (ec) st = MakeError("Cannot replace " + local_path.string() + ": " + ec.message(), kFtpLocalFile);
  }
  if (!st) {
    fs::remove(temp, ec);
    return st;
  }
  s.Report(total);
  return {};
}

Status FtpConnection::DownloadInto(const std::string& remote_name, TempFile temp) {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  Status st = IsPlainRemoteName(remote_name)
                  ? s.Usable()
                  : Status(MakeError("Invalid remote file name: " + remote_name, kFtpInvalidName));
  std::int64_t total = 0;
  if (st) {
    st = Receive(remote_name, temp, total);
  } else {
    ::close(temp.fd);
  }
  if (!st) {
    std::error_code ec;
    fs::remove(temp.path, ec);
    return st;
  }
  s.Report(total);
  return {};
}

Status FtpConnection::Receive(const std::string& remote_name, const TempFile& temp, std::int64_t& total) {
  Impl& s = *impl_;
  s.out = ::fdopen(temp.fd, "wb");
  if (!s.out) {
    int err = errno;
    ::close(temp.fd);
    return MakeError("Cannot write " + temp.path.string() + ": " + std::strerror(err), kFtpLocalFile);
  }
  s.out_buffer.resize(static_cast<std::size_t>(kReceiveBufferBytes));
  std::setvbuf(s.out, s.out_buffer.data(), _IOFBF, s.out_buffer.size());

  // The size is asked right before RETR ('*': a server without SIZE is
  // fine) and compared with what arrived; libcurl would otherwise stop
  // quietly after the announced number of bytes.
  CurlList size("*SIZE " + remote_name);
  const DownloadKind kind = DownloadKindOf(remote_name);
  const DownloadLimit& limit = s.download_limits.For(kind);
  Impl::Request r;
  r.url = s.FileUrl(remote_name);
  r.prequote = size.list;
  r.own_size_check = true;
  r.max_bytes = limit.maxBytes;
  r.max_seconds = limit.maxSeconds;
  s.report_progress = true;
  Status st = s.Transfer(r);
  s.report_progress = false;
  total = s.received;
  const std::string kindLimit = std::string(" (the limit for a ") + DownloadKindName(kind) + ")";
  if (s.too_large) {
    const std::string size = s.announced > limit.maxBytes ? std::to_string(s.announced) + " bytes"
                                                          : "more than " + std::to_string(limit.maxBytes) + " bytes";
    st = MakeError(remote_name + " is too large: " + size + ", the most allowed is " + std::to_string(limit.maxBytes) +
                       " bytes" + kindLimit,
                   kFtpTooLarge);
  } else if (s.too_long) {
    st = MakeError(
        remote_name + " took too long: not complete after " + std::to_string(limit.maxSeconds) + " s" + kindLimit,
        kFtpTookTooLong);
  } else if (s.overrun) {
    st = MakeError("The server sent more than the " + std::to_string(s.announced) + " bytes it announced for " +
                       remote_name,
                   kFtpTransferFailed);
  } else if (st && s.announced >= 0 && total != s.announced) {
    st = MakeError("The server sent " + std::to_string(total) + " of the " + std::to_string(s.announced) +
                       " bytes it announced for " + remote_name,
                   kFtpTransferFailed);
  }

  errno = 0;
  bool write_failed = std::fflush(s.out) != 0;
  int write_errno = write_failed ? errno : 0;
  if (std::fclose(s.out) != 0 && !write_failed) {
    write_failed = true;
    write_errno = errno;
  }
  s.out = nullptr;
  if (s.local_error && s.write_errno != 0) {
    write_failed = true;
    write_errno = s.write_errno;
  }
  if (write_failed && (st || s.local_error)) st = WriteError(temp.path, write_errno);
  return st;
}

Status FtpConnection::Upload(const fs::path& local_path, const std::string& remote_name) {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  if (!IsPlainRemoteName(remote_name)) return MakeError("Invalid remote file name: " + remote_name, kFtpInvalidName);
  if (Status st = s.Usable(); !st) return st.error();

  std::FILE* in = std::fopen(local_path.c_str(), "rbe");
  if (!in) return MakeError("Cannot open " + local_path.string() + ": " + std::strerror(errno), kFtpLocalFile);
  struct stat info {};
  if (::fstat(::fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(in);
    return MakeError("Not a file: " + local_path.string(), kFtpLocalFile);
  }
  s.in = in;

  Impl::Request r;
  r.url = s.FileUrl(remote_name);
  r.upload = true;
  r.upload_size = static_cast<curl_off_t>(info.st_size);
  s.report_progress = true;
  Status st = s.Transfer(r);
  s.report_progress = false;
  curl_off_t total = 0;
  if (st) curl_easy_getinfo(s.easy, CURLINFO_SIZE_UPLOAD_T, &total);
  s.in = nullptr;
  std::fclose(in);
  if (!st) return st;
  s.Report(total);
  return {};
}

Status FtpConnection::Delete(const std::string& remote_name) {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  if (!IsPlainRemoteName(remote_name)) return MakeError("Invalid remote file name: " + remote_name, kFtpInvalidName);
  if (Status st = s.Usable(); !st) return st.error();

  // DELE goes after the change to the working directory (a post-quote
  // command of an otherwise empty request on the directory).
  CurlList dele("DELE " + remote_name);
  Impl::Request r;
  r.url = s.DirUrl();
  r.nobody = true;
  r.postquote = dele.list;
  return s.Transfer(r);
}

Status FtpConnection::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  for (const std::string* name : {&from, &to}) {
    if (!IsPlainRemoteName(*name)) return MakeError("Invalid remote file name: " + *name, kFtpInvalidName);
  }
  if (Status st = s.Usable(); !st) return st.error();

  // Both commands after the change to the working directory; libcurl stops
  // at the first reply that is not a success (350 counts as one for RNFR).
  CurlList rename("RNFR " + from);
  rename.list = curl_slist_append(rename.list, ("RNTO " + to).c_str());
  Impl::Request r;
  r.url = s.DirUrl();
  r.nobody = true;
  r.postquote = rename.list;
  CURLcode code = CURLE_OK;
  Status st = s.Transfer(r, &code);
  if (!st && code == CURLE_QUOTE_ERROR) {
    const std::string reply = s.replies.empty() ? std::string() : s.replies.back();
    return MakeError("The server refused to rename " + from + " to " + to + (reply.empty() ? "" : ": " + reply),
                     kFtpCommandRefused);
  }
  return st;
}

Result<std::vector<std::string>> FtpConnection::ListNames() {
  std::lock_guard lock(mu_);
  Impl& s = *impl_;
  if (Status st = s.Usable(); !st) return st.error();

  std::string listing;
  s.listing = &listing;
  Impl::Request r;
  r.url = s.DirUrl();
  r.list_names = true;
  Status st = s.Transfer(r);
  s.listing = nullptr;
  if (!st) return st.error();

  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string name = listing.substr(start, end - start);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

void FtpConnection::SetProgressHandler(ProgressFn fn) {
  std::lock_guard lock(mu_);
  impl_->progress = std::move(fn);
}

void FtpConnection::SetDisconnectHandler(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  impl_->on_disconnect = std::move(fn);
}

}  // namespace pallax
