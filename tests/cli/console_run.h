// Runs the console program as a shell runs it, for the console tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/file_tree.h"

namespace pallax::test {

struct CliRun {
  int exitCode = -1;
  std::string out;  // stdout and stderr together
  bool timedOut = false;
};

// Runs argv (the program first) with standard input from `input`, standard
// output and errors into `output`, and XDG_DATA_HOME set to `xdgDataHome`
// (the game's user-settings folder falls back to it: it stays in the
// test's folder). The locale is C.UTF-8 (code page 1252) whatever the
// machine's is, then `env` sets further variables (LANG=ru_RU.UTF-8 ...).
// With timeoutSeconds, a run that might never end is killed after that long
// (exitCode -1, timedOut).
inline CliRun RunConsole(const std::vector<std::string>& argv, const std::filesystem::path& input,
                         const std::filesystem::path& output, const std::filesystem::path& xdgDataHome,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         int timeoutSeconds = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("XDG_DATA_HOME", xdgDataHome.c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C.UTF-8", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  CliRun r;
  if (timeoutSeconds > 0) {
    // Polled, so the test's own signal handling stays as it is.
    for (int waitedMs = 0; waitpid(pid, &status, WNOHANG) == 0; waitedMs += 20) {
      if (waitedMs >= timeoutSeconds * 1000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.timedOut = true;
        break;
      }
      usleep(20 * 1000);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFileBytes(output);
  return r;
}

}  // namespace pallax::test
