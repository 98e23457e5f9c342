/*
 * Starts an X server and test programs as child processes, and inspects or closes the programs'
 * windows over short-lived xcb connections. The XDisplay constructor blocks until Xvfb reports its
 * number, which becomes the name that later connections use. A window is tied to a process by the
 * _NET_WM_PID property it carries. ChildProcess remembers that its program ended, because an exit
 * status can be collected only once. Without the xcb header the window calls find nothing.
 */
#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define PALLAX_TEST_HAVE_XCB 1
#endif

extern char** environ;

namespace pallax::test {

namespace fs = std::filesystem;

namespace {

// Gives -1 when the program cannot be started, which callers treat as no process. A program name
// without a slash is searched in PATH.
pid_t Spawn(const std::vector<std::string>& args, char** envp, const std::string& outputFile) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open of 1: stderr then shares its file offset, so the two streams do not
  // overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

#ifdef PALLAX_TEST_HAVE_XCB
// One connection and the root window of the screen that the display name selects. root stays 0 on
// failure, so ok() has to be checked before any query. xcb_connect gives an object even on
// failure, hence the unconditional disconnect.
struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  explicit Connection(const std::string& display) {
    int screen = 0;
    c = xcb_connect(display.c_str(), &screen);
    if (xcb_connection_has_error(c)) return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) root = it.data->root;
  }
  ~Connection() { xcb_disconnect(c); }
  bool ok() const { return c && !xcb_connection_has_error(c) && root != 0; }

  xcb_atom_t Atom(const char* name) const {
    // The 0 is only_if_exists: an unknown name gets a new atom instead of NONE.
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  std::string Text(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
    // The length counts 4-byte units, so at most 4096 bytes are read. A property of another type
    // comes back without bytes and gives an empty text.
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::string out;
    if (r && r->type != XCB_ATOM_NONE) {
      out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 static_cast<std::size_t>(xcb_get_property_value_length(r)));
    }
    std::free(r);
    return out;
  }

  // 0 when the property is missing or the window is already gone, which matches no started
  // program.
  int Pid(xcb_window_t w) const {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
                                     nullptr);
    int pid = 0;
    if (r && xcb_get_property_value_length(r) >= 4) pid = static_cast<int>(*static_cast<std::uint32_t*>(xcb_get_property_value(r)));
    std::free(r);
    return pid;
  }

  // Mapped top-level windows (the root's children; no window manager runs).
  std::vector<xcb_window_t> TopLevels() const {
    std::vector<xcb_window_t> out;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return out;
    const auto* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
      // attrs is null when the window vanished after the tree was read.
      if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE) out.push_back(children[i]);
      std::free(attrs);
    }
    std::free(tree);
    return out;
  }
};
#endif

}  // namespace

XDisplay::XDisplay(int width, int height) {
  // Xvfb picks a free display number itself and writes it to a pipe once it
  // accepts clients (-displayfd): no race with other X servers starting at
  // the same time, and no connection to a server that is not ready yet.
  int fds[2];
  // The descriptors are not close-on-exec, so Xvfb inherits fds[1] under the number passed in its
  // arguments.
  if (pipe(fds) != 0) return;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // -noreset: the server does not start over each time its last client
  // leaves (the test connects briefly many times; a connection made during
  // such a reset can wait forever).
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, an early exit of Xvfb would not show as end of
  // file and the loop below would wait for its timeout.
  close(fds[1]);
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // Reads up to the newline, so "87\n" becomes ":87". The 30 seconds apply to each byte, not to
  // the whole number.
  while (pid_ > 0 && poll(&wait, 1, 30000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    Stop();
    return;
  }
  name_ = ":" + number;
}

XDisplay::~XDisplay() { Stop(); }

void XDisplay::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the server, so no zombie is left; this blocks until it has ended.
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::vector<std::string> XDisplay::WindowTitlesOf(pid_t pid) const {
  std::vector<std::string> titles;
#ifdef PALLAX_TEST_HAVE_XCB
  Connection x(name_);
  if (!x.ok()) return titles;
  const xcb_atom_t netName = x.Atom("_NET_WM_NAME"), utf8 = x.Atom("UTF8_STRING");
  for (xcb_window_t w : x.TopLevels()) {
    if (x.Pid(w) == pid) titles.push_back(x.Text(w, netName, utf8));
  }
#else
  (void)pid;
#endif
  return titles;
}

bool XDisplay::CloseWindow(pid_t pid, const std::string& title) const {
#ifdef PALLAX_TEST_HAVE_XCB
  Connection x(name_);
  if (!x.ok()) return false;
  const xcb_atom_t netName = x.Atom("_NET_WM_NAME"), utf8 = x.Atom("UTF8_STRING");
  const xcb_atom_t protocols = x.Atom("WM_PROTOCOLS"), deleteWindow = x.Atom("WM_DELETE_WINDOW");
  bool sent = false;
  for (xcb_window_t w : x.TopLevels()) {
    if (x.Pid(w) != pid || x.Text(w, netName, utf8) != title) continue;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    xcb_send_event(x.c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sent = true;
  }
  // xcb only queues the event; it has to be written out before x disconnects on return.
  xcb_flush(x.c);
  return sent;
#else
  (void)pid;
  (void)title;
  return false;
#endif
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& outputFile) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Applied after the inherited entries, so env wins and each name occurs once.
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> entries;
  for (const auto& [k, v] : all) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  // envp points into entries, which must not change until Spawn returns.
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = Spawn(argv, envp.data(), outputFile);
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    WaitForExit(10000);
  }
}

// Also collects the exit status: waitpid gives 0 while the program runs and its pid once it has
// ended. ended_ stops further calls on a pid the system may reuse. A waitpid error counts as ended
// too and leaves exitCode_ at -1.
bool ChildProcess::Running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended_ = true;
  return false;
}

// Counts sleeps, not clock time: a timeout of 50 checks at about 0, 20 and 40 ms, then a last time
// after 60. A timeout of 0 checks once.
bool ChildProcess::WaitForExit(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (!Running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !Running();
}

}  // namespace pallax::test
