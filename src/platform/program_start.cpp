/*
 * Starts programs that can outlive this one, and describes how Windows programs and the game are
 * to be started. WindowsProgramStart, DownloadedProgramStart and GameProgramStart only fill in a
 * ProgramStart; StartDetached takes one, finds the program, builds its arguments and environment,
 * and spawns it through SpawnSetup in a session of its own. If asked to, it then watches the child
 * for a short time and turns an early failure into an error that quotes the program's last output.
 * The child's exit status is collected once, either by WatchStart or by a detached thread, so no
 * zombie stays behind.
 */
#include "platform/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/game_search.h"
#include "platform/platform.h"

extern char** environ;

namespace pallax::platform {

namespace {

// stat follows links, so a link to a program passes. The test for a regular file matters because
// X_OK on a folder means that it may be searched, and a folder of the right name on PATH would
// otherwise be taken for the program.
bool IsExecutableFile(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// This process's environment with the given variables replaced or added.
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    // The name ends at the first '='; an entry without one is a name as a whole. Inherited entries
    // that an override names are left out, so the child does not get the old value beside the new
    // one appended below.
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : overrides) env.push_back(key + "=" + value);
  return env;
}

// posix_spawn's attributes and file actions, released in every case.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  // A copy would destroy the same attributes and file actions twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // A session of its own, no blocked signals, every signal at its default
  // action, standard streams on /dev/null, the working folder.
  int Prepare(const fs::path& workingDir, const fs::path& errorOutput) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Without these flags the two signal sets stored below would be ignored. The calls return an
    // error number instead of setting errno, and the first failure skips the rest and is passed to
    // the caller.
    int rc = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &all);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    // O_TRUNC empties the error file at the start, so LastLinesOf does not quote text from an
    // earlier run.
    if (rc == 0) {
      rc = errorOutput.empty() ? posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0)
                               : posix_spawn_file_actions_addopen(&actions_, 2, errorOutput.c_str(),
                                                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // File actions run in the order they were added. A relative errorOutput is therefore opened
    // before the folder changes, in the same place where LastLinesOf looks for it later.
    if (rc == 0 && !workingDir.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions_, workingDir.c_str());
    return rc;
  }

  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// Waits up to milliseconds for pid to end: its wait status when it ended
// (and was collected), nullopt while it still runs.
std::optional<int> WatchStart(pid_t pid, int milliseconds) {
  constexpr int kStepMilliseconds = 20;
  // The child is polled before each sleep, so a limit of 50 polls at about 0, 20, 40 and 60 ms and
  // then gives up. A returned status means that the pid is collected and must not be waited for
  // again.
  for (int waited = 0;; waited += kStepMilliseconds) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    // An error other than an interruption, such as having no such child, gives the caller the same
    // answer as a program that still runs.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (waited >= milliseconds) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMilliseconds));
  }
}

// Takes the raw wait status, not an exit code: on Linux 256 reads as "exit code 1" and 9 as
// "signal 9".
std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The last lines of what a program wrote to file (at most about 2000 bytes),
// as one line.
std::string LastLinesOf(const fs::path& file) {
  constexpr std::uintmax_t kTail = 2000;
  if (file.empty()) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return {};
  // A file of 5000 bytes is read from offset 3000, so the first line quoted may begin in its
  // middle.
  if (size > kTail) in.seekg(static_cast<std::streamoff>(size - kTail));
  const std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One line: the lines joined by " | ", empty ones left out.
  std::string text, line;
  auto flush = [&] {
    if (line.empty()) return;
    text += (text.empty() ? "" : " | ") + line;
    line.clear();
  };
  for (const char c : tail) {
    // A '\r' ends a line too, so "\r\n" only adds an empty line, which flush skips: "a\r\n\r\nb"
    // becomes "a | b".
    if (c == '\n' || c == '\r') {
      flush();
    } else {
      line += c;
    }
  }
  // The last line may have no line end and would be lost without this call.
  flush();
  return text;
}

}  // namespace

std::optional<fs::path> FindProgram(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    return IsExecutableFile(program) ? std::optional<fs::path>(program) : std::nullopt;
  }
  const char* pathVar = std::getenv("PATH");
  const std::string path = pathVar != nullptr ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The "<=" lets a ':' at the end count as one more empty entry: for "/bin:" the second round
  // starts at 5, the size, and tries "."; start then becomes 6 and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry means the working folder, as for the shell.
    const std::string folder = end > start ? path.substr(start, end - start) : ".";
    const fs::path candidate = fs::path(folder) / program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

Status StartDetached(const ProgramStart& start) {
  const auto executable = FindProgram(start.program);
  if (!executable) return MakeError("\"" + start.program + "\" was not found on PATH", kProgramNotFound);
  std::error_code ec;
  // Checked ahead of the spawn so that a missing folder gets its own error code instead of the
  // general spawn failure.
  if (!start.workingDir.empty() && !fs::is_directory(start.workingDir, ec)) {
    return MakeError("the folder " + start.workingDir.string() + " does not exist", kProgramNoFolder);
  }

  std::vector<std::string> args;
  args.push_back(start.program);
  args.insert(args.end(), start.args.begin(), start.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete before this loop and stay
  // unchanged until posix_spawn returns. The same holds for env and envp.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = EnvironmentWith(start.environment);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  SpawnSetup setup;
  int rc = setup.Prepare(start.workingDir, start.errorOutput);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, executable->c_str(), setup.actions(), setup.attr(), argv.data(), envp.data());
  if (rc != 0) {
    return MakeError("cannot start " + executable->string() + ": " + std::strerror(rc), kProgramSpawnFailed);
  }
  if (start.watchMilliseconds > 0) {
    if (auto ended = WatchStart(pid, start.watchMilliseconds)) {
      // Status 0 is a normal exit with code 0, so a launcher that hands over to another program
      // and leaves counts as started. Both outcomes return here, because the pid is already
      // collected and the thread below must not wait for it.
      if (*ended == 0) return {};
      std::string text = start.program + " ended at once with " + ExitText(*ended);
      if (const std::string said = LastLinesOf(start.errorOutput); !said.empty()) text += ": " + said;
      return MakeError(text, kProgramEndedEarly);
    }
  }
  // The program runs on its own; this thread only collects its exit status.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

ProgramStart WindowsProgramStart(const fs::path& executable, const fs::path& gameDir) {
  ProgramStart start;
  start.program = "wine";
  start.args = {executable.string()};
  start.workingDir = gameDir;
  // Only a prefix that contains gameDir is found here. Without one nothing is set, and the child
  // keeps whatever WINEPREFIX it inherits.
  if (auto prefix = WinePrefixHolding(gameDir)) start.environment.emplace_back("WINEPREFIX", prefix->string());
  return start;
}

std::optional<ProgramStart> DownloadedProgramStart(const fs::path& executable, const fs::path& gameDir) {
  // This lookup also finds the prefix Steam keeps for a Proton game outside the game folder. When
  // there is no prefix at all, no start is offered, so the program cannot end up in wine's default
  // prefix.
  const auto folders = GameWineUserFolders(gameDir);
  if (!folders) return std::nullopt;
  ProgramStart start;
  start.program = "wine";
  start.args = {executable.string()};
  start.workingDir = executable.parent_path();
  start.environment.emplace_back("WINEPREFIX", folders->prefix.string());
  return start;
}

ProgramStart GameProgramStart(const fs::path& executable, const fs::path& gameDir) {
  const auto install = GameInstallAt(gameDir);
  // Without an app id there is nothing to pass to -applaunch, so the start falls back to plain
  // wine. In the Steam case executable is not used; Steam chooses what to run from the id.
  if (!install || install->kind != GameInstallKind::SteamProton || install->steamAppId.empty()) {
    return WindowsProgramStart(executable, gameDir);
  }
  ProgramStart start;
  if (install->flatpakSteam) {
    start.program = "flatpak";
    start.args = {"run", "com.valvesoftware.Steam", "-applaunch", install->steamAppId};
  } else {
    start.program = "steam";
    start.args = {"-applaunch", install->steamAppId};
  }
  start.workingDir = gameDir;
  return start;
}

}  // namespace pallax::platform
