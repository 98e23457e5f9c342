// An X display of its own for a test (Xvfb on a free display number, stopped
// at the end), and what tests do with the windows of other processes on it:
// read their titles and ask them to close as a window manager would.
//
//   XDisplay display;              // Xvfb :87 or the next free number
//   ASSERT_TRUE(display.ok());
//   ChildProcess program({binary}, {{"DISPLAY", display.name()}});
//   display.WindowTitlesOf(program.pid());
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace pallax::test {

class XDisplay {
 public:
  // A screen of width x height pixels.
  explicit XDisplay(int width = 1280, int height = 800);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return pid_ > 0; }
  // ":<number>"
  const std::string& name() const { return name_; }

  // Titles (_NET_WM_NAME) of the mapped top-level windows whose _NET_WM_PID is pid.
  std::vector<std::string> WindowTitlesOf(pid_t pid) const;
  // Sends WM_DELETE_WINDOW to the mapped top-level windows of pid with this
  // title, as the close button of a window manager does; false when none has it.
  bool CloseWindow(pid_t pid, const std::string& title) const;

 private:
  void Stop();
  std::string name_;
  pid_t pid_ = -1;
};

// A program started by a test; killed (SIGKILL) if it still runs at the end.
class ChildProcess {
 public:
  // argv[0] is the program's path; env adds to or replaces the test's environment.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& outputFile = "/dev/null");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Waits up to timeoutMs for the program to end; true when it ended (its
  // exit status is then exitCode(), -1 after a signal).
  bool WaitForExit(int timeoutMs);
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
};

}  // namespace pallax::test
