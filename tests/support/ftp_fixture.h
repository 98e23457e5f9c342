// A real FTP server on 127.0.0.1 for tests: tests/support/ftp_server.py
// (pyftpdlib) run as a child process on a free port.
//
//   FtpTestServer server;                           // started, serving an empty server dir
//   server.WriteFile("Modlist_Server.txt", "...");  // a file in the server dir
//   AppContext ctx;
//   ctx.mainConn.SetParams(server.params());
//   ctx.state.ServerDir = server.params().directory;
//   ...
//   server.ReadFile("ServerLog.log");               // what the program uploaded
//
// Layout: a temporary folder holding `root/` (served as "/"), the server
// directory inside it (default "/Pallax4/ModularServer", i.e.
// root/Pallax4/ModularServer), the port file and, with Options::log, the
// server's log of every command and reply. Each server has its own random user
// name and password. The server is stopped and the folder removed when the
// object goes away.
//
// Construction throws std::runtime_error when the server does not start.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/ftp_connection.h"
#include "support/temp_dir.h"

namespace pallax::test {

class FtpTestServer {
 public:
  struct Options {
    // Working directory on the server; created (empty) unless create_server_dir is off.
    std::string server_dir = "/Pallax4/ModularServer";
    bool create_server_dir = true;
    // Log every command and reply to log_path() (read it with ReadLog()).
    bool log = false;
    // Bytes per second per data connection; 0 = unlimited.
    long throttle = 0;
    // Seconds before a wrong password is refused (tests of wrong passwords
    // need not wait; a slow login is one that waits).
    double login_fail_delay = 0;
    // Commands the server does not offer (answered as unknown, left out of
    // FEAT), e.g. {"EPSV", "SIZE"} for an older server.
    std::vector<std::string> disabled_commands;
    // How RNTO treats an existing target: replaced (most servers on Linux),
    // refused (servers on Windows), or every rename refused.
    enum class Rename { Over, NoOverwrite, Refuse } rename = Rename::Over;
    // Faults: added to every SIZE answer (negative: a short SIZE).
    long size_delta = 0;
    // Commands answered with a reply instead of being carried out, as
    // "CMD=CODE TEXT" (e.g. "RETR=421 Going down"); a 421 also closes the
    // control connection.
    std::vector<std::string> failing_commands;
    // Another writer at work on the server: after each of the first `times`
    // completed uploads whose name starts with `upload_prefix` (times < 0:
    // after every one), the server appends `line`, with "{n}" replaced by the
    // count from 1, and CR LF to `file` in the same folder, before it reads
    // the client's next command.
    struct SecondWriter {
      std::string upload_prefix;
      std::string file;
      std::string line;
      int times = 0;
    };
    std::optional<SecondWriter> second_writer;
    // Files of the server directory whose download never ends: RETR sends
    // mod list lines without end (throttle slows it) and SIZE is refused,
    // so the client learns no size. The file need not exist.
    std::vector<std::string> endless_files;
  };

  FtpTestServer();
  explicit FtpTestServer(Options options);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Connection parameters: host 127.0.0.1, the port, user, password and the
  // server directory as the working directory.
  FtpParams params() const;
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

  // The folder served as "/" and the local folder of the server directory.
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dir() const;
  // Local path of a file in the server directory.
  std::filesystem::path path(std::string_view name) const { return dir() / std::string(name); }

  // Files in the server directory (WriteFile creates missing folders).
  void WriteFile(std::string_view name, std::string_view bytes) const;
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;

  // The server log (Options::log); empty without it.
  const std::filesystem::path& log_path() const { return log_path_; }
  std::string ReadLog() const;

  bool running() const { return pid_ > 0; }
  // Stops the server with SIGTERM and waits for it (SIGKILL after 10 s).
  void Stop();
  // Kills the server at once with SIGKILL and waits for it: open connections
  // break mid-transfer.
  void Kill();
  // Starts the server again on the same port with the same user (after Stop
  // or Kill; a running server is stopped first).
  void Restart();
  // Restart with another writer at work (Options::second_writer), or none.
  void RestartWithSecondWriter(std::optional<Options::SecondWriter> writer);

 private:
  void Start();
  void WaitForExit(int timeout_ms);

  Options options_;
  TempDir tmp_;
  std::filesystem::path root_;
  std::filesystem::path port_file_;
  std::filesystem::path log_path_;
  std::string user_;
  std::string password_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The arguments of every command the server received with the given name
// (e.g. "RETR", "SIZE"), in order. Needs Options::log.
std::vector<std::string> ServerCommands(const FtpTestServer& server, const std::string& command);

// A port on 127.0.0.1 with nothing listening (bound once to learn a free
// number, then closed). For "connection refused" tests.
int UnusedLocalPort();

}  // namespace pallax::test
