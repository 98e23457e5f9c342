/*
 * Runs a Python FTP server as a child process and gives tests its connection parameters, files and
 * command log. Construction lays out a temporary folder, makes up a login and calls Start, which
 * turns options_ into command-line arguments, spawns the child and polls until a port number
 * appears in port_file_. Stop, Kill and WaitForExit share pid_, which is positive while a child is
 * owned and -1 once it has been reaped. The file helpers work straight on the disk below root_,
 * without going through FTP.
 */
#include "support/ftp_fixture.h"

#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn below passes it on so the child
// inherits the environment.
extern char** environ;

namespace pallax::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// Generous: only reached when the server does not come up at all.
constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 10000;

std::string RandomToken(std::string_view prefix) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  // Both bounds are inclusive and sizeof counts the terminating NUL: 36 characters give sizeof 37,
  // so the last index is 35, the '9'.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string s(prefix);
  for (int i = 0; i < 12; ++i) s += kChars[pick(rd)];
  return s;
}

// A file that cannot be opened reads as empty, the same as one with no content.
std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FtpTestServer::FtpTestServer() : FtpTestServer(Options{}) {}

// Paths and login must be set before Start, which passes them to the child. If Start throws, the
// destructor does not run, so Start itself has to reap the child on its failure paths.
FtpTestServer::FtpTestServer(Options options) : options_(std::move(options)), tmp_("pallax-ftp") {
  root_ = tmp_.path() / "root";
  port_file_ = tmp_.path() / "port";
  if (options_.log) log_path_ = tmp_.path() / "server.log";
  fs::create_directories(root_);
  if (options_.create_server_dir) fs::create_directories(dir());
  user_ = RandomToken("u");
  password_ = RandomToken("p");
  Start();
}

FtpTestServer::~FtpTestServer() { Stop(); }

FtpParams FtpTestServer::params() const {
  FtpParams p;
  p.host = "127.0.0.1";
  p.port = port_;
  p.user = user_;
  p.password = password_;
  p.directory = options_.server_dir;
  return p;
}

// Leading slashes are stripped because appending an absolute path with operator/ would discard
// root_. "/Pallax4/ModularServer" becomes root_/Pallax4/ModularServer, and "/" gives root_ itself.
fs::path FtpTestServer::dir() const {
  std::string rel = options_.server_dir;
  while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
  return rel.empty() ? root_ : root_ / rel;
}

void FtpTestServer::WriteFile(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(path(name), bytes);
}

std::string FtpTestServer::ReadFile(std::string_view name) const { return ReadFileBytes(path(name)); }

bool FtpTestServer::Exists(std::string_view name) const { return fs::exists(path(name)); }

std::string FtpTestServer::ReadLog() const { return log_path_.empty() ? std::string() : ReadWhole(log_path_); }

// Returns only once port_ holds the reported port. The first call passes port 0; later calls pass
// the port learned before, so parameters handed out earlier still fit after a restart.
void FtpTestServer::Start() {
  std::error_code ec;
  // A port file left from the previous run would make the loop below take the new server for ready
  // too early.
  fs::remove(port_file_, ec);

  std::vector<std::string> args = {kPython,     PALLAX_FTP_SERVER_SCRIPT,
                                   "--root",    root_.string(),
                                   "--port",    std::to_string(port_),
                                   "--user",    user_,
                                   "--password", password_,
                                   "--port-file", port_file_.string(),
                                   "--parent-pid", std::to_string(::getpid()),
                                   "--login-fail-delay", std::to_string(options_.login_fail_delay)};
  if (options_.log) {
    args.push_back("--log");
    args.push_back(log_path_.string());
  }
  if (options_.throttle > 0) {
    args.push_back("--throttle");
    args.push_back(std::to_string(options_.throttle));
  }
  if (!options_.disabled_commands.empty()) {
    std::string list;
    // Joined without a leading comma: {"EPSV", "SIZE"} becomes "EPSV,SIZE".
    for (const std::string& c : options_.disabled_commands) list += (list.empty() ? "" : ",") + c;
    args.push_back("--disable");
    args.push_back(list);
  }
  if (options_.rename != Options::Rename::Over) {
    args.push_back("--rename");
    args.push_back(options_.rename == Options::Rename::NoOverwrite ? "no-overwrite" : "refuse");
  }
  if (options_.size_delta != 0) {
    args.push_back("--size-delta");
    args.push_back(std::to_string(options_.size_delta));
  }
  for (const std::string& name : options_.endless_files) {
    args.push_back("--endless");
    args.push_back(name);
  }
  for (const std::string& f : options_.failing_commands) {
    args.push_back("--fail");
    args.push_back(f);
  }
  if (const auto& writer = options_.second_writer) {
    // One flag followed by four values, told apart only by their order: prefix, file, line, times.
    for (const std::string& a : {std::string("--second-writer"), writer->upload_prefix, writer->file, writer->line,
                                 std::to_string(writer->times)}) {
      args.push_back(a);
    }
  }
  // These pointers refer to the buffers inside args, so args must not change from here until the
  // spawn. The closing null pointer marks the end of the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The server must not hold copies of the test program's sockets and files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) throw std::runtime_error(std::string("cannot start the FTP server: ") + std::strerror(rc));
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (true) {
    int status = 0;
    // Noticing an early exit here avoids sitting out the whole timeout. This waitpid has already
    // reaped the child, so pid_ is cleared before throwing.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the FTP server exited at start (status " + std::to_string(status) + ")");
    }
    if (fs::exists(port_file_)) {
      // The file can exist before its number is written; empty text converts to 0, and polling
      // goes on.
      int port = std::atoi(ReadWhole(port_file_).c_str());
      if (port > 0) {
        port_ = port;
        return;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      throw std::runtime_error("the FTP server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Polls without blocking and returns nothing: after a timeout pid_ is still positive, which is how
// Stop knows to go on to Kill. ECHILD means there is no child left to wait for, so it counts as
// exited.
void FtpTestServer::WaitForExit(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pid_ > 0) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      pid_ = -1;
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FtpTestServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  WaitForExit(kStopTimeoutMs);
  if (pid_ > 0) Kill();
}

void FtpTestServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so this wait needs no timeout; it is repeated only when a signal
  // interrupts it.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void FtpTestServer::Restart() {
  Stop();
  Start();
}

void FtpTestServer::RestartWithSecondWriter(std::optional<Options::SecondWriter> writer) {
  // Set before Restart, because Start reads the options when it builds the arguments.
  options_.second_writer = std::move(writer);
  Restart();
}

int UnusedLocalPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::vector<std::string> ServerCommands(const FtpTestServer& server, const std::string& command) {
  std::vector<std::string> names;
  std::istringstream in(server.ReadLog());
  // The trailing space keeps "RETR" from matching a longer command name, and skips commands logged
  // without an argument. A line containing "<- RETR a.txt" yields "a.txt".
  const std::string key = "<- " + command + " ";
  for (std::string line; std::getline(in, line);) {
    auto pos = line.find(key);
    if (pos == std::string::npos) continue;
    std::string name = line.substr(pos + key.size());
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n' || name.back() == ' ')) name.pop_back();
    names.push_back(name);
  }
  return names;
}

}  // namespace pallax::test
