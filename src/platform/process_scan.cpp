/*
 * Finds running programs and the folders they run from by reading a /proc tree and, for the game,
 * the titles of top-level windows. ListProcesses takes a snapshot, ProcessRuns and ArgumentNaming
 * match a process against an executable name, and WinePrefixOf with MapWindowsPath turn a Windows
 * path from a command line into a Linux one. The functions here keep no state between calls, so a
 * new query reads the tree anew. A process may end while it is being read; what could not be read
 * stays empty, and the lookups go on with the other fields.
 */
#include "platform/process_scan.h"
#include "platform/x11_windows.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/encoding.h"
#include "core/line_list.h"
#include "platform/platform.h"

namespace pallax::platform {

namespace {

constexpr std::size_t kCommLength = 15;  // the kernel keeps this many bytes of a process name

// A NUL ends a part, so a closing one adds no empty part, while an empty argument in the middle is
// kept: "a\0\0b\0" gives "a", "", "b". Empty input gives no parts, which ProcessRuns takes as a
// process without a command line.
std::vector<std::string> SplitAtNul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    parts.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return parts;
}

// An unreadable file looks the same as an empty one, so a process that has just ended or belongs
// to another user does not stop the scan.
std::string ReadOrEmpty(const fs::path& path) {
  auto bytes = ReadFileBytes(path);
  return bytes.ok() ? std::move(bytes).value() : std::string();
}

fs::path LinkOrEmpty(const fs::path& path) {
  std::error_code ec;
  fs::path target = fs::read_symlink(path, ec);
  return ec ? fs::path() : target;
}

// The lowered file name is compared, so "/usr/bin/wine64" and "C:\Game\App.EXE" both pass, while
// "proton" has to match in full. ArgumentNaming looks at later arguments only after this test;
// otherwise an editor that has the executable open would count as running it.
bool IsLoaderOrWindowsProgram(std::string_view argv0) {
  const std::string name = ToLowerAscii(FileNamePart(argv0));
  return name.starts_with("wine") || name == "proton" || name.ends_with(".exe");
}

bool IsWindowsDrivePath(std::string_view p) {
  return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
         (p[2] == '\\' || p[2] == '/');
}

std::optional<std::string> EnvironmentOf(const ProcessInfo& process, std::string_view name) {
  for (const auto& entry : process.environment) {
    // The size test comes first so that entry[name.size()] lies inside the string. The '=' test
    // keeps a longer name such as "WINEPREFIX2" from matching "WINEPREFIX".
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

// The result is a view into path and lives only as long as the caller's text. A path that ends in
// a separator gives an empty name.
std::string_view FileNamePart(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::vector<ProcessInfo> ListProcesses(const fs::path& proc_root, ProcessDetails details) {
  std::vector<ProcessInfo> processes;
  std::error_code ec;
  for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    // Nine digits always fit an int, so the atoi below cannot overflow.
    if (name.size() > 9) continue;
    ProcessInfo info;
    info.pid = std::atoi(name.c_str());
    const fs::path dir = it->path();
    info.comm = ReadOrEmpty(dir / "comm");
    while (!info.comm.empty() && (info.comm.back() == '\n' || info.comm.back() == '\0')) info.comm.pop_back();
    info.argv = SplitAtNul(ReadOrEmpty(dir / "cmdline"));
    info.exe = LinkOrEmpty(dir / "exe");
    if (details == ProcessDetails::kAll) {
      info.environment = SplitAtNul(ReadOrEmpty(dir / "environ"));
      info.cwd = LinkOrEmpty(dir / "cwd");
    }
    processes.push_back(std::move(info));
  }
  // Directory order is not fixed; sorting is what makes the first match in DetectRunningFolderIn
  // the one with the lowest pid.
  std::sort(processes.begin(), processes.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return processes;
}

int ArgumentNaming(const ProcessInfo& process, std::string_view executable_name) {
  if (executable_name.empty() || process.argv.empty()) return -1;
  if (EqualsFoldCase(FileNamePart(process.argv[0]), executable_name)) return 0;
  if (!IsLoaderOrWindowsProgram(process.argv[0])) return -1;
  for (std::size_t i = 1; i < process.argv.size(); ++i) {
    if (EqualsFoldCase(FileNamePart(process.argv[i]), executable_name)) return static_cast<int>(i);
  }
  return -1;
}

bool ProcessRuns(const ProcessInfo& process, std::string_view executable_name) {
  if (executable_name.empty()) return false;
  if (ArgumentNaming(process, executable_name) >= 0) return true;
  if (!process.exe.empty() && EqualsFoldCase(process.exe.filename().string(), executable_name)) return true;
  if (process.comm.empty()) return false;
  if (EqualsFoldCase(process.comm, executable_name)) return true;
  // A name the kernel cut short is only trusted when there is no command line
  // to tell more ("WorldOfTanks.ex" is also the start of "WorldOfTanks.exe.bak").
  return process.argv.empty() && executable_name.size() > kCommLength && process.comm.size() == kCommLength &&
         EqualsFoldCase(process.comm, executable_name.substr(0, kCommLength));
}

bool IsProcessRunningIn(const fs::path& proc_root, std::string_view executable_name) {
  for (const auto& process : ListProcesses(proc_root, ProcessDetails::kNames)) {
    if (ProcessRuns(process, executable_name)) return true;
  }
  return false;
}

// Needs a process listed with kAll: with kNames the environment is empty and the answer would come
// from our own HOME. A relative WINEPREFIX is joined to the working folder of that process, since
// ours may differ.
fs::path WinePrefixOf(const ProcessInfo& process) {
  if (auto prefix = EnvironmentOf(process, "WINEPREFIX"); prefix && !prefix->empty()) {
    fs::path p(*prefix);
    if (p.is_relative() && !process.cwd.empty()) p = process.cwd / p;
    return p;
  }
  if (auto home = EnvironmentOf(process, "HOME"); home && !home->empty()) return fs::path(*home) / ".wine";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".wine";
}

// Finds the drive's root, resolves "." and ".." in the remaining names as text, then walks them on
// disk. The target need not exist, so a result only says where the path would lie;
// DetectRunningFolderIn checks the folder itself.
std::optional<fs::path> MapWindowsPath(const fs::path& prefix, std::string_view windows_path) {
  if (!IsWindowsDrivePath(windows_path)) return std::nullopt;
  const std::string drive = ToLowerAscii(windows_path.substr(0, 2));
  std::error_code ec;
  fs::path root;
  const fs::path device = prefix / "dosdevices" / drive;
  // symlink_status looks at the link itself, so a link with a missing target still decides the
  // root. A relative target counts from dosdevices: "../drive_c" becomes prefix/drive_c once
  // normalized.
  if (fs::is_symlink(fs::symlink_status(device, ec))) {
    const fs::path target = fs::read_symlink(device, ec);
    if (ec) return std::nullopt;
    root = (target.is_absolute() ? target : device.parent_path() / target).lexically_normal();
  } else if (drive == "c:") {
    root = prefix / "drive_c";
  } else {
    return std::nullopt;
  }

  // Walk the rest, taking the spelling found on disk for each name.
  std::vector<std::string> parts;
  std::string_view rest = windows_path.substr(3);
  while (!rest.empty()) {
    const std::size_t sep = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    if (part.empty() || part == ".") continue;
    // At the root ".." does nothing: "C:\Games\..\..\a.exe" leaves only "a.exe".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  fs::path mapped = root;
  bool exists = true;
  for (const auto& part : parts) {
    // The exact spelling is tried first, then the first entry that matches without regard to case.
    // Once a name is found neither way, exists stays false and the remaining names are appended as
    // written, without reading the disk again.
    if (exists && !fs::exists(fs::symlink_status(mapped / part, ec))) {
      exists = false;
      for (fs::directory_iterator it(mapped, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualsFoldCase(it->path().filename().string(), part)) {
          mapped = it->path();
          exists = true;
          break;
        }
      }
      if (exists) continue;
    }
    mapped /= part;
  }
  return mapped;
}

std::optional<fs::path> DetectRunningFolderIn(const fs::path& proc_root, std::string_view executable_name) {
  for (const auto& process : ListProcesses(proc_root)) {
    if (!ProcessRuns(process, executable_name)) continue;
    const int index = ArgumentNaming(process, executable_name);
    if (index >= 0) {
      const std::string& named = process.argv[static_cast<std::size_t>(index)];
      std::optional<fs::path> folder;
      // A relative name with a '/' counts from the working folder of the process, not from ours. A
      // bare name tells nothing about its folder, so it falls through to the working folder below;
      // if that is unusable too, the search goes on with the next process.
      if (IsWindowsDrivePath(named)) {
        if (auto mapped = MapWindowsPath(WinePrefixOf(process), named)) folder = mapped->parent_path();
      } else if (!named.empty() && named.front() == '/') {
        folder = fs::path(named).parent_path();
      } else if (named.find('/') != std::string::npos && !process.cwd.empty()) {
        folder = (process.cwd / named).lexically_normal().parent_path();
      }
      if (folder && IsDirectory(*folder)) return folder;
    }
    if (IsDirectory(process.cwd)) return process.cwd;
  }
  return std::nullopt;
}

fs::path ProgramFolderOf(const fs::path& proc_root, int pid) {
  for (const auto& process : ListProcesses(proc_root)) {
    if (process.pid != pid) continue;
    for (const auto& arg : process.argv) {
      const std::string_view name = FileNamePart(arg);
      // The name must be longer than four characters, so a file called just ".exe" does not count.
      // Arguments without a drive path are passed over, and when none can be mapped the exe link
      // decides.
      if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe") && IsWindowsDrivePath(arg)) {
        if (auto mapped = MapWindowsPath(WinePrefixOf(process), arg)) return mapped->parent_path();
      }
    }
    return process.exe.empty() ? fs::path() : process.exe.parent_path();
  }
  return {};
}

bool IsProcessRunning(std::string_view executable_name) { return IsProcessRunningIn("/proc", executable_name); }

std::optional<fs::path> DetectRunningGameFolder(GameSearch search) {
  if (auto windows = ListTopLevelWindows()) {
    std::vector<std::string_view> titles;
    if (search == GameSearch::AutoDetect) titles.push_back("World of Tanks");
    titles.push_back("WoT Client");
    // Titles form the outer loop, so a window with the first title wins over one with the second,
    // whatever the order of the windows.
    for (std::string_view part : titles) {
      for (const auto& w : *windows) {
        if (std::string_view(w.title).substr(0, 255).find(part) == std::string_view::npos) continue;
        // The first match ends the search even when its pid is unknown. The caller then gets an
        // optional that holds an empty path, which is not the same as nullopt.
        return w.pid > 0 ? ProgramFolderOf("/proc", w.pid) : fs::path();
      }
    }
  }
  return DetectRunningFolderIn("/proc", "WorldOfTanks.exe");
}

}  // namespace pallax::platform
