// Finding running programs through a /proc tree.
//
// IsProcessRunning and DetectRunningGameFolder read the real /proc; these
// functions take the /proc folder as a parameter so the same logic can run on
// a tree built for a test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pallax::platform {

namespace fs = std::filesystem;

// What /proc tells about one process.
struct ProcessInfo {
  int pid = 0;
  std::string comm;                      // /proc/PID/comm without its line end (the kernel keeps 15 bytes)
  std::vector<std::string> argv;         // /proc/PID/cmdline split at NUL
  std::vector<std::string> environment;  // /proc/PID/environ split at NUL ("NAME=value")
  fs::path exe;                          // target of /proc/PID/exe, empty when unreadable
  fs::path cwd;                          // target of /proc/PID/cwd, empty when unreadable
};

// Every process of proc_root, in ascending pid order; unreadable parts stay empty.
// kNames leaves out what only the folder search needs (environment and
// working folder): enough for ProcessRuns.
enum class ProcessDetails { kAll, kNames };
std::vector<ProcessInfo> ListProcesses(const fs::path& proc_root, ProcessDetails details = ProcessDetails::kAll);

// The file name part of a Windows or Linux path ('\' and '/' both separate).
std::string_view FileNamePart(std::string_view path);

// Index of the argv element that names executable_name: argv[0], or, for a
// Wine loader or a Windows program (argv[0] a "wine..." program, "proton" or an
// .exe), any later element. Letter case is ignored. -1 when none.
int ArgumentNaming(const ProcessInfo& process, std::string_view executable_name);

// True when the process runs executable_name: by its command line, by its
// executable link, or by its kernel name (a name the kernel cut to 15 bytes
// counts only for a process without a command line).
bool ProcessRuns(const ProcessInfo& process, std::string_view executable_name);

bool IsProcessRunningIn(const fs::path& proc_root, std::string_view executable_name);

// The Wine prefix of a process: its WINEPREFIX, else ~/.wine of its HOME
// (or of ours when it has none).
fs::path WinePrefixOf(const ProcessInfo& process);

// Maps a Windows path "X:\..." to the Linux path inside the prefix: through
// prefix/dosdevices/x: when present, drive_c for C: otherwise. Names are
// matched without regard to letter case. nullopt when the drive is unknown.
std::optional<fs::path> MapWindowsPath(const fs::path& prefix, std::string_view windows_path);

// Folder of the program a process runs: for a Windows program under Wine the
// folder of the .exe named in its command line (mapped through the prefix),
// else the folder of its executable. An empty path when the process cannot be
// queried.
fs::path ProgramFolderOf(const fs::path& proc_root, int pid);

// Folder of the first process (by pid) that runs executable_name: the folder
// of the executable named in its command line (mapped through the Wine prefix
// for a Windows path), else its working folder. Only existing folders count.
std::optional<fs::path> DetectRunningFolderIn(const fs::path& proc_root, std::string_view executable_name);

}  // namespace pallax::platform
