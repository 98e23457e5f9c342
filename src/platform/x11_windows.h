// Top-level windows of the X display (also the windows of Windows programs
// under Wine, and of XWayland clients).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pallax::platform {

struct TopLevelWindow {
  std::string title;  // _NET_WM_NAME, else WM_NAME
  int pid = 0;        // _NET_WM_PID; 0 when the window does not tell
};

// The top-level windows in stacking order from the top; nullopt when no X
// display can be opened (no DISPLAY, Wayland without XWayland, a build
// without X support).
std::optional<std::vector<TopLevelWindow>> ListTopLevelWindows();

}  // namespace pallax::platform
