// The mining donation of the window TForm11: the miner installer and its
// configuration General.json are downloaded over the donation connection
// (thread getdonation), the user's nickname is written into the
// configuration as the worker name, the configuration is copied where the
// miner reads it, and the installer is started (downloaded_program.h: build
// digest, question, wine in the game's prefix). The installed miner and its
// uninstaller are started from the same prefix.
//
// The miner's folders lie inside the game's Wine prefix: %APPDATA%\nhm2\configs
// for the configuration, %LOCALAPPDATA%\Programs\NiceHash Miner 2 for the
// installed miner.
//
// Threads: DownloadMinerFiles is the body of getdonation and uses only the
// donation connection; everything else runs on the user-interface thread.
// A failed download leaves the old files deleted and starts nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "community/downloaded_program.h"
#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

struct AppContext;

inline constexpr const char* kMinerConfigFile = "General.json";
inline constexpr const char* kWorkerNamePreset = "UnknowSupport";
inline constexpr std::size_t kNicknameMaxLength = 15;
inline constexpr const char* kMinerMissingText = "Miner Tool not found. Allready installed?";
inline constexpr const char* kUninstallerMissingText = "Miner UNINSTALL not found. Not installed?";

enum MiningErrorCode {
  kMiningNoWorkerLine = 1920,  // General.json has no line with "WorkerName"
  kMiningNotConnected,         // the donation connection could not reach ServerDir
  kMiningNoPrefix,             // the game runs in no Wine prefix
};

// The miner's files for the game in gameDir; nullopt outside a Wine prefix.
struct MinerFiles {
  std::filesystem::path configFolder;  // %APPDATA%\nhm2\configs
  std::filesystem::path config;        // ... \General.json
  std::filesystem::path miner;         // %LOCALAPPDATA%\Programs\NiceHash Miner 2\NiceHash Miner 2.exe
  std::filesystem::path uninstaller;   // ... \Uninstall NiceHash Miner 2.exe
};
std::optional<MinerFiles> MinerFilesFor(const std::filesystem::path& gameDir);

// The worker name of a nickname: its ASCII letters and digits, nothing else
// ("my name!" gives "myname").
std::string MinerWorkerName(std::string_view nickname);

// Replaces the worker-name line of the configuration by
// <tab>"WorkerName": "<name>",  — line 13 when it holds "WorkerName", else
// the first line that does. A configuration without such a line is left as
// it is (kMiningNoWorkerLine): no other line is ever replaced.
Status SetWorkerNameLine(LineList& config, const std::string& workerName);

// Step 3 of the install: connects the donation connection when it is not
// connected (it always goes to the built-in server's ServerDir). On failure
// enables the main window and either logs "ERROR: Read Server
// Directory...ERROR!" and shows the log window (the folder) or shows the
// connection's error (the server).
Status ConnectDonation(AppContext& ctx);

// getdonation: downloads the installer and then General.json into DataDir,
// then disconnects the donation connection (also after a failure).
Status DownloadMinerFiles(AppContext& ctx, const DownloadedProgram& installer);

// After the download: the worker name into DataDir\General.json, the copy in
// the miner's configuration folder, then the installer's start.
Status FinishMinerInstall(AppContext& ctx, const DownloadedProgram& installer, std::string_view nickname,
                          const std::filesystem::path& gameDir, const ProgramStarter& starter);

// Everything checked before anything is downloaded: the build has the
// installer's digest and the game runs in a Wine prefix. The error's message
// is the text to show.
Status CanInstallMiner(const DownloadedProgram& installer, const std::filesystem::path& gameDir);

// The whole "INSTALL MINER" on the calling thread (the console-free tests and
// the pieces the window runs in turn): deletes the old installer, checks,
// connects, downloads, finishes. Errors are shown with ctx.ShowError, except a
// declined start, which shows nothing.
Status InstallMiner(AppContext& ctx, const DownloadedProgram& installer, std::string_view nickname,
                    const std::filesystem::path& gameDir, const ProgramStarter& starter);

// "Run the Miner" and "Uninstall MINER": start the installed program through
// wine in the game's prefix when it is there; otherwise the message above.
Status RunMiner(AppContext& ctx, const std::filesystem::path& gameDir, const ProgramStarter& starter);
Status UninstallMiner(AppContext& ctx, const std::filesystem::path& gameDir, const ProgramStarter& starter);

}  // namespace pallax
