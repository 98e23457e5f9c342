#include "platform/x11_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef PALLAX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace pallax::platform {

#ifdef PALLAX_HAVE_XCB
namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                         std::uint32_t longs) {
  if (property == XCB_ATOM_NONE) return nullptr;
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, longs), nullptr));
  if (!r || r->type == XCB_ATOM_NONE) return nullptr;
  return r;
}

std::string Latin1ToUtf8(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<TopLevelWindow>> ListTopLevelWindows() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return std::nullopt;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return std::nullopt;
  }
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(c, xcb_disconnect);
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::nullopt;
  const xcb_window_t root = it.data->root;

  const xcb_atom_t stacking = Atom(c, "_NET_CLIENT_LIST_STACKING");
  const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
  const xcb_atom_t netPid = Atom(c, "_NET_WM_PID");

  // Client windows bottom to top: the window manager's list, else the root's children.
  std::vector<xcb_window_t> windows;
  if (auto list = Property(c, root, stacking, XCB_ATOM_WINDOW, 65536)) {
    const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    windows.assign(w, w + xcb_get_property_value_length(list.get()) / 4);
  }
  if (windows.empty()) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
      const auto* w = xcb_query_tree_children(tree.get());
      windows.assign(w, w + xcb_query_tree_children_length(tree.get()));
    }
  }
  std::reverse(windows.begin(), windows.end());

  std::vector<TopLevelWindow> out;
  for (xcb_window_t w : windows) {
    TopLevelWindow window;
    if (auto name = Property(c, w, netName, utf8, 1024)) {
      window.title.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
    } else if (auto legacy = Property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 1024)) {
      window.title = Latin1ToUtf8(static_cast<const char*>(xcb_get_property_value(legacy.get())),
                                  xcb_get_property_value_length(legacy.get()));
    }
    if (auto pid = Property(c, w, netPid, XCB_ATOM_CARDINAL, 1);
        pid && xcb_get_property_value_length(pid.get()) >= 4) {
      window.pid = static_cast<int>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
    }
    out.push_back(std::move(window));
  }
  return out;
}

#else

std::optional<std::vector<TopLevelWindow>> ListTopLevelWindows() { return std::nullopt; }

#endif

}  // namespace pallax::platform
