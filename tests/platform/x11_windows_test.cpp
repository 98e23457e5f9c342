// Finding the game by its window on a real X server (Xvfb started by the test).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/x11_windows.h"
#include "support/x_display.h"

extern char** environ;

namespace pallax::platform {
namespace {

namespace fs = std::filesystem;

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// A client that maps top-level windows with a title and, optionally, a pid.
class Client {
 public:
  Client() : c_(xcb_connect(nullptr, nullptr)) {}
  ~Client() { xcb_disconnect(c_); }
  bool ok() const { return !xcb_connection_has_error(c_); }

  void Map(const std::string& title, std::uint32_t pid) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    if (pid != 0)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c_, w);
    xcb_aux_sync();
  }

 private:
  xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  xcb_connection_t* c_;
};

TEST(GameWindow, NoDisplayMeansNoWindowList) {
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(ListTopLevelWindows().has_value());
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

TEST(GameWindow, TheTitleDecidesWhichProgramsFolderIsTaken) {
  pallax::test::XDisplay display(320, 240);
  ASSERT_TRUE(display.ok()) << "Xvfb could not be started";
  setenv("DISPLAY", display.name().c_str(), 1);

  // Another program with a window titled like the game's web page.
  const pid_t other = Spawn({"sleep", "30"});
  ASSERT_GT(other, 0);
  Client client;
  ASSERT_TRUE(client.ok());
  client.Map("WoT Client", static_cast<std::uint32_t>(getpid()));
  client.Map("World of Tanks - a page about the game", static_cast<std::uint32_t>(other));

  const auto windows = ListTopLevelWindows();
  ASSERT_TRUE(windows.has_value());
  ASSERT_GE(windows->size(), 2u);
  // Top of the stacking order first: the window mapped last.
  EXPECT_EQ((*windows)[0].title, "World of Tanks - a page about the game");
  EXPECT_EQ((*windows)[0].pid, other);
  EXPECT_EQ((*windows)[1].title, "WoT Client");

  const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path sleepFolder = fs::read_symlink("/proc/" + std::to_string(other) + "/exe").parent_path();
  // "Auto Detect" prefers a "World of Tanks" title, whatever program shows it.
  EXPECT_EQ(DetectRunningGameFolder(GameSearch::AutoDetect), std::optional<fs::path>(sleepFolder));
  // The game watch looks only at the client's window.
  EXPECT_EQ(DetectRunningGameFolder(GameSearch::Watch), std::optional<fs::path>(self));

  // A matching window that names no process gives an empty folder.
  client.Map("WoT Client", 0);
  EXPECT_EQ(DetectRunningGameFolder(GameSearch::Watch), std::optional<fs::path>(fs::path()));

  kill(other, SIGTERM);
  waitpid(other, nullptr, 0);
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace pallax::platform
