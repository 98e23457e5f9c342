/*
 * Lists the X display's top-level windows with their titles and process ids, over a connection
 * opened and closed within each call. The libxcb functions are looked up at run time into a table
 * that is filled once and then shared by later calls. Small helpers wrap the request and reply
 * pairs, and own each reply so that it is freed on every path. A build without xcb gets a
 * stand-alone version that reports no display.
 */
#include "platform/x11_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#ifdef PALLAX_HAVE_XCB
#include <dlfcn.h>
#include <xcb/xcb.h>
#endif

namespace pallax::platform {

#ifdef PALLAX_HAVE_XCB
namespace {

// libxcb is loaded when the windows are first listed, not with the program:
// most runs never ask, and every library loaded at start costs each start.
struct Xcb {
  // decltype takes just the type from the header, so the program gets no link-time need for
  // libxcb.
  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) connection_has_error = nullptr;
  decltype(&xcb_disconnect) disconnect = nullptr;
  decltype(&xcb_get_setup) get_setup = nullptr;
  decltype(&xcb_setup_roots_iterator) setup_roots_iterator = nullptr;
  decltype(&xcb_screen_next) screen_next = nullptr;
  decltype(&xcb_intern_atom) intern_atom = nullptr;
  decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
  decltype(&xcb_get_property) get_property = nullptr;
  decltype(&xcb_get_property_reply) get_property_reply = nullptr;
  decltype(&xcb_get_property_value) get_property_value = nullptr;
  decltype(&xcb_get_property_value_length) get_property_value_length = nullptr;
  decltype(&xcb_query_tree) query_tree = nullptr;
  decltype(&xcb_query_tree_reply) query_tree_reply = nullptr;
  decltype(&xcb_query_tree_children) query_tree_children = nullptr;
  decltype(&xcb_query_tree_children_length) query_tree_children_length = nullptr;
};

// The library's functions, or nullptr when it cannot be loaded.
const Xcb* LoadXcb() {
  // A static initializer runs once even with several threads calling. A failure is kept too: after
  // one nullptr the library is not tried again.
  static const Xcb* loaded = []() -> const Xcb* {
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) return nullptr;
    static Xcb x;
    bool all = true;
    auto get = [&](auto& fn, const char* name) {
      // fn is a reference to a table field, so the reference has to be stripped to get the pointer
      // type for the cast.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      all = all && fn != nullptr;
    };
    get(x.connect, "xcb_connect");
    get(x.connection_has_error, "xcb_connection_has_error");
    get(x.disconnect, "xcb_disconnect");
    get(x.get_setup, "xcb_get_setup");
    get(x.setup_roots_iterator, "xcb_setup_roots_iterator");
    get(x.screen_next, "xcb_screen_next");
    get(x.intern_atom, "xcb_intern_atom");
    get(x.intern_atom_reply, "xcb_intern_atom_reply");
    get(x.get_property, "xcb_get_property");
    get(x.get_property_reply, "xcb_get_property_reply");
    get(x.get_property_value, "xcb_get_property_value");
    get(x.get_property_value_length, "xcb_get_property_value_length");
    get(x.query_tree, "xcb_query_tree");
    get(x.query_tree_reply, "xcb_query_tree_reply");
    get(x.query_tree_children, "xcb_query_tree_children");
    get(x.query_tree_children_length, "xcb_query_tree_children_length");
    // One missing function makes the whole table unusable, so callers need not check single
    // pointers.
    return all ? &x : nullptr;  // the library stays loaded for the run
  }();
  return loaded;
}

// xcb replies are allocated with malloc and belong to the caller, so they need free, not delete.
struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

// The 1 asks only for an atom that already exists. If no client has created the name, the result
// is XCB_ATOM_NONE, which Property turns into "no such property" without asking the server.
xcb_atom_t Atom(const Xcb& x, xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      x.intern_atom_reply(c, x.intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// longs counts units of 4 bytes, so 1024 reads at most 4096 bytes of a title. nullptr means that
// the request failed or the window lacks the property. A property of another type still gives a
// reply, but one with no value bytes.
Reply<xcb_get_property_reply_t> Property(const Xcb& x, xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                         xcb_atom_t type, std::uint32_t longs) {
  if (property == XCB_ATOM_NONE) return nullptr;
  Reply<xcb_get_property_reply_t> r(
      x.get_property_reply(c, x.get_property(c, 0, w, property, type, 0, longs), nullptr));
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
      // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9
      // becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<TopLevelWindow>> ListTopLevelWindows() {
  const char* display = std::getenv("DISPLAY");
  // Tested first, so that without a display the library is not even loaded.
  if (display == nullptr || *display == '\0') return std::nullopt;
  const Xcb* lib = LoadXcb();
  if (lib == nullptr) return std::nullopt;
  const Xcb& x = *lib;
  int screenNumber = 0;
  xcb_connection_t* c = x.connect(nullptr, &screenNumber);
  if (x.connection_has_error(c)) {
    // xcb_connect returns a connection object even when it fails, and that object must be released
    // as well.
    x.disconnect(c);
    return std::nullopt;
  }
  // From here on each return closes the connection.
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(c, x.disconnect);
  auto it = x.setup_roots_iterator(x.get_setup(c));
  // Steps to the screen that DISPLAY names: ":0.1" gives screen 1 and one step. rem reaches 0 when
  // there is no such screen.
  for (int i = 0; i < screenNumber && it.rem; ++i) x.screen_next(&it);
  if (!it.rem) return std::nullopt;
  const xcb_window_t root = it.data->root;

  const xcb_atom_t stacking = Atom(x, c, "_NET_CLIENT_LIST_STACKING");
  const xcb_atom_t netName = Atom(x, c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(x, c, "UTF8_STRING");
  const xcb_atom_t netPid = Atom(x, c, "_NET_WM_PID");

  // Client windows bottom to top: the window manager's list, else the root's children.
  std::vector<xcb_window_t> windows;
  if (auto list = Property(x, c, root, stacking, XCB_ATOM_WINDOW, 65536)) {
    const auto* w = static_cast<const xcb_window_t*>(x.get_property_value(list.get()));
    // Each window id takes 4 bytes, so 12 bytes give 3 windows. They are copied because the reply
    // is freed at the end of this block.
    windows.assign(w, w + x.get_property_value_length(list.get()) / 4);
  }
  // Covers a missing list as well as an empty one. The server also gives the children bottom to
  // top, so the reversal below suits both sources.
  if (windows.empty()) {
    Reply<xcb_query_tree_reply_t> tree(x.query_tree_reply(c, x.query_tree(c, root), nullptr));
    if (tree) {
      const auto* w = x.query_tree_children(tree.get());
      windows.assign(w, w + x.query_tree_children_length(tree.get()));
    }
  }
  std::reverse(windows.begin(), windows.end());

  std::vector<TopLevelWindow> out;
  // A window may be gone by the time it is asked about. Its requests then fail and it stays in the
  // list with an empty title and pid 0.
  for (xcb_window_t w : windows) {
    TopLevelWindow window;
    if (auto name = Property(x, c, w, netName, utf8, 1024)) {
      window.title.assign(static_cast<const char*>(x.get_property_value(name.get())),
                          static_cast<std::size_t>(x.get_property_value_length(name.get())));
    } else if (auto legacy = Property(x, c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 1024)) {
      window.title = Latin1ToUtf8(static_cast<const char*>(x.get_property_value(legacy.get())),
                                  x.get_property_value_length(legacy.get()));
    }
    // The length check guards the read of 4 bytes: a property of the wrong type or an empty one
    // has no value to read.
    if (auto pid = Property(x, c, w, netPid, XCB_ATOM_CARDINAL, 1);
        pid && x.get_property_value_length(pid.get()) >= 4) {
      window.pid = static_cast<int>(*static_cast<const std::uint32_t*>(x.get_property_value(pid.get())));
    }
    out.push_back(std::move(window));
  }
  return out;
}

#else

std::optional<std::vector<TopLevelWindow>> ListTopLevelWindows() { return std::nullopt; }

#endif

}  // namespace pallax::platform
