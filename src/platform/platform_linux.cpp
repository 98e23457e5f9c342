// Linux implementation of the platform layer (files, folders, environment, shell).
// Process scanning lives in process_scan.cpp.
#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "core/encoding.h"
#include "core/folder_names.h"
#include "core/paths.h"
#include "platform/game_search.h"
#include "platform/platform.h"
#include "platform/program_start.h"

extern char** environ;

namespace pallax::platform {

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

namespace {

std::string UserName() {
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the default below home.
fs::path XdgFolder(const char* variable, const char* default_below_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    fs::path p(value);
    while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();  // no trailing separator
    return p;
  }
  return HomeFolder() / default_below_home;
}

// Environment lookup as Windows does it: names without regard to letter case.
std::optional<std::string> EnvironmentValue(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string key(name);
  if (const char* value = std::getenv(key.c_str()); value != nullptr) return std::string(value);
  for (char** env = environ; env != nullptr && *env != nullptr; ++env) {
    std::string_view entry(*env);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos && EqualsNoCase(entry.substr(0, eq), name)) {
      return std::string(entry.substr(eq + 1));
    }
  }
  // Windows names that data files use and that have a natural Linux counterpart.
  if (EqualsNoCase(name, "APPDATA")) return KnownFolderPath(KnownFolder::RoamingAppData).string();
  if (EqualsNoCase(name, "LOCALAPPDATA")) return KnownFolderPath(KnownFolder::LocalAppData).string();
  if (EqualsNoCase(name, "USERPROFILE")) return HomeFolder().string();
  if (EqualsNoCase(name, "TEMP") || EqualsNoCase(name, "TMP")) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  }
  return std::nullopt;
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The entry of folder named name without regard to letter case (exact name first).
std::optional<fs::path> ChildNoCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto candidate = it->path();
    if (EqualsFoldCase(candidate.filename().string(), name) && (!found || candidate < *found)) found = candidate;
  }
  return found;
}

// The Windows user folder inside a Wine prefix's drive_c/users; fallback
// names it while the prefix has none yet (empty: the login name).
fs::path WineUserFolder(const fs::path& users, const std::string& fallback) {
  const std::string me = UserName();
  auto is_shared = [](const std::string& n) {
    return EqualsNoCase(n, "Public") || EqualsNoCase(n, "Default") || EqualsNoCase(n, "Default User") ||
           EqualsNoCase(n, "All Users");
  };
  if (!me.empty() && !is_shared(me)) {
    if (auto mine = ChildNoCase(users, me); mine && IsDirectory(*mine)) return *mine;
  }
  std::vector<fs::path> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(users, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsDirectory(it->path()) && !is_shared(it->path().filename().string())) candidates.push_back(it->path());
  }
  std::sort(candidates.begin(), candidates.end());
  if (!candidates.empty()) return candidates.front();
  if (!fallback.empty()) return users / fallback;
  return users / (me.empty() ? std::string("Public") : me);
}

// The Wine prefix that contains path: the parent of an ancestor named drive_c,
// preferring one that holds the registry files.
std::optional<fs::path> WinePrefixContaining(const fs::path& path) {
  std::optional<fs::path> nearest;
  for (fs::path p = path; p.has_relative_path(); p = p.parent_path()) {
    if (!EqualsNoCase(p.filename().string(), "drive_c")) continue;
    const fs::path prefix = p.parent_path();
    std::error_code ec;
    if (fs::exists(prefix / "system.reg", ec) || fs::exists(prefix / "user.reg", ec)) return prefix;
    if (!nearest) nearest = prefix;
  }
  return nearest;
}

}  // namespace

namespace {

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' and '?' of mask over name, whose characters are compared after fold
// (both are already in one case when fold leaves them as they are).
template <class Text, class Fold>
bool MatchesWildcards(const Text& n, const Text& m, Fold fold) {
  std::size_t ni = 0, mi = 0;
  std::size_t star = Text::npos, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || fold(m[mi]) == fold(n[ni]))) {
      ++ni;
      ++mi;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      resume = ni;
    } else if (star != Text::npos) {
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  // ASCII folds by lowering the letters: no conversion, no allocation.
  const bool matched =
      IsAscii(name) && IsAscii(mask)
          ? MatchesWildcards(name, mask, LowerAscii)
          : MatchesWildcards(FoldCaseToCodePoints(name), FoldCaseToCodePoints(mask), [](char32_t c) { return c; });
  if (matched) return true;
  // The Windows file search lets "name.*" match a name without any extension
  // ("*.*" matches every name).
  if (mask.size() >= 2 && mask.ends_with(".*") && name.find('.') == std::string_view::npos) {
    return MatchesMask(name, mask.substr(0, mask.size() - 2));
  }
  return false;
}

std::vector<fs::path> ListFiles(const fs::path& folder, std::string_view mask, bool recursive) {
  std::vector<fs::path> files;
  std::error_code ec;
  auto consider = [&](const fs::directory_entry& entry) {
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec) && MatchesMask(entry.path().filename().string(), mask)) {
      files.push_back(entry.path());
    }
  };
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
      consider(*it);
    }
  } else {
    const std::vector<std::string> names = ListFileNames(folder, mask);
    files.reserve(names.size());
    for (const std::string& name : names) files.push_back(folder / name);
    return files;
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ListFileNames(const fs::path& folder, std::string_view mask) {
  // One read of the folder: the listing tells most entries' types, and
  // only links and untold kinds are looked at (a link to a file counts).
  std::vector<std::string> names;
  ForEachFolderName(folder, [&](std::string_view name, fs::file_type type) {
    if (type == fs::file_type::directory || !MatchesMask(name, mask)) return;
    std::error_code type_ec;
    if (type == fs::file_type::regular || fs::is_regular_file(folder / name, type_ec)) names.emplace_back(name);
  });
  // Paths in one folder sort as their names do.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData:
      return XdgFolder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::LocalAppData:
      return XdgFolder("XDG_CACHE_HOME", ".cache");
    case KnownFolder::UserConfig:
      return XdgFolder("XDG_CONFIG_HOME", ".config");
  }
  return HomeFolder();
}

std::string ExpandEnvironment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('%', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (auto value = EnvironmentValue(name)) {
      out += *value;
      i = close + 1;
    } else {
      // Not a known name: keep "%name" and let the closing '%' open the next reference.
      out.append(text.substr(open, close - open));
      i = close;
    }
  }
  return out;
}

Status RemoveTree(const fs::path& path) {
  if (path.empty()) return MakeError("no path to delete");
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return MakeError("Cannot delete " + path.string() + ": " + ec.message(), ec.value());
  if (fs::exists(fs::symlink_status(path, ec))) return MakeError("Cannot delete " + path.string());
  return {};
}

bool ShellDelete(const fs::path& path) { return RemoveTree(path).ok(); }

std::int64_t LocalFileSize(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return -1;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool IsWebLink(std::string_view text) {
  auto starts = [&](std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
  };
  return starts("http://") || starts("https://");
}

bool OpenWebPage(const std::string& address) {
  if (!IsWebLink(address)) return false;
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return ShellOpen(address);
}

bool WebSandboxCanRun() {
  if (geteuid() == 0) return false;
  const char* disable = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  if (disable && *disable && std::string_view(disable) != "0") return false;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags && std::string_view(flags).find("no-sandbox") != std::string_view::npos) return false;
  return true;
}

bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  // A file name starting with '-' would read as an option to the opener.
  const std::string argument = target.front() == '-' ? "./" + target : target;
  char opener[] = "xdg-open";
  std::string arg_copy = argument;
  char* argv[] = {opener, arg_copy.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener runs on its own; a waiting thread collects its exit status so
  // no finished process is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool ProgramReplacesItself() { return false; }

fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return fs::current_path(ec);
}

bool IsFolderWritable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::optional<fs::path> WinePrefixHolding(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path given = fs::absolute(path, ec).lexically_normal();
  if (auto prefix = WinePrefixContaining(given)) return prefix;
  const fs::path real = fs::weakly_canonical(given, ec);
  if (!ec) return WinePrefixContaining(real);
  return std::nullopt;
}

std::optional<WineUserFolders> GameWineUserFolders(const fs::path& game_dir) {
  std::optional<fs::path> prefix = WinePrefixHolding(game_dir);
  std::string fallbackUser;
  // A Steam library's game runs in the Proton prefix Steam keeps for it,
  // whose Windows user is "steamuser" (the prefix exists once the game ran).
  if (!prefix) {
    if (auto install = GameInstallAt(game_dir); install && !install->prefix.empty()) {
      prefix = install->prefix;
      fallbackUser = "steamuser";
    }
  }
  if (!prefix) return std::nullopt;

  WineUserFolders folders;
  folders.prefix = *prefix;
  fs::path drive_c = ChildNoCase(*prefix, "drive_c").value_or(*prefix / "drive_c");
  const fs::path users = ChildNoCase(drive_c, "users").value_or(drive_c / "users");
  const fs::path user = WineUserFolder(users, fallbackUser);
  folders.roaming = user / "AppData" / "Roaming";
  folders.local = user / "AppData" / "Local";
  if (auto app_data = ChildNoCase(user, "AppData"); app_data && IsDirectory(*app_data)) {
    folders.roaming = ChildNoCase(*app_data, "Roaming").value_or(*app_data / "Roaming");
    folders.local = ChildNoCase(*app_data, "Local").value_or(*app_data / "Local");
  } else if (auto legacy = ChildNoCase(user, "Application Data"); legacy && IsDirectory(*legacy)) {
    folders.roaming = *legacy;
    if (auto local = ChildNoCase(user, "Local Settings"); local && IsDirectory(*local)) {
      folders.local = ChildNoCase(*local, "Application Data").value_or(*local / "Application Data");
    }
  }
  return folders;
}

fs::path GameUserSettingsFolder(const fs::path& game_dir) { return GameUserSettingsPlace(game_dir).folder; }

UserSettingsPlace GameUserSettingsPlace(const fs::path& game_dir) {
  const auto folders = GameWineUserFolders(game_dir);
  if (!folders) {
    const fs::path roaming = KnownFolderPath(KnownFolder::RoamingAppData);
    return {roaming, roaming / "Wargaming.net" / "WorldOfTanks"};
  }
  auto settings = JoinUnderRootNoCase(folders->roaming, "Wargaming.net\\WorldOfTanks");
  return {folders->prefix, settings.ok() ? settings.value() : folders->roaming / "Wargaming.net" / "WorldOfTanks"};
}

}  // namespace pallax::platform
