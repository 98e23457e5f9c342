/*
 * Installs the miner in steps that each stop at the first error, and starts or uninstalls it
 * later. InstallMiner runs the whole chain: remove the old installer, check, connect, download,
 * then patch the configuration and start the installer. MinerFilesFor supplies the paths for
 * installing, running and uninstalling, so all three agree on the prefix derived from the game
 * folder. Files pass from the download to the finishing step through DataDir.
 */
#include "community/mining_donation.h"

#include <system_error>

#include "core/file_checks.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

// Counted from zero, so this is the fourteenth line and a file needs at least 14 lines to have it.
constexpr std::size_t kWorkerLine = 13;

// Plain ranges do not depend on the locale, and bytes of multi-byte UTF-8 characters match none of
// them.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Starts an installed program of the miner, or says it is not there.
Status StartInstalled(AppContext& ctx, const fs::path& gameDir, fs::path MinerFiles::*which, const char* missingText,
                      const ProgramStarter& starter) {
  const auto files = MinerFilesFor(gameDir);
  // The member pointer selects miner or uninstaller, so one function serves both. The optional is
  // tested first because an empty one must not be dereferenced. No prefix and no installed file
  // give the user the same text.
  if (!files || !IsFile((*files).*which)) {
    ctx.Inform(missingText);
    return MakeError(missingText);
  }
  const auto start = platform::DownloadedProgramStart((*files).*which, gameDir);
  if (!start) return MakeError(missingText, kMiningNoPrefix);
  if (auto s = starter(*start); !s.ok()) {
    ctx.ShowError("Cannot start " + ((*files).*which).filename().string() + ": " + s.error().message);
    return s;
  }
  return {};
}

}  // namespace

// Only builds paths. Nothing is created or looked for, so callers test or create what they need.
std::optional<MinerFiles> MinerFilesFor(const fs::path& gameDir) {
  const auto folders = platform::GameWineUserFolders(gameDir);
  if (!folders) return std::nullopt;
  MinerFiles files;
  files.configFolder = folders->roaming / "nhm2" / "configs";
  files.config = files.configFolder / kMinerConfigFile;
  const fs::path programs = folders->local / "Programs" / "NiceHash Miner 2";
  files.miner = programs / "NiceHash Miner 2.exe";
  files.uninstaller = programs / "Uninstall NiceHash Miner 2.exe";
  return files;
}

std::string MinerWorkerName(std::string_view nickname) {
  std::string name;
  for (char c : nickname) {
    if (IsAsciiAlnum(c)) name.push_back(c);
  }
  return name;
}

Status SetWorkerNameLine(LineList& config, const std::string& workerName) {
  const auto holdsKey = [&](std::size_t k) { return config[k].find("WorkerName") != std::string::npos; };
  // The size stands for "not found", and it also ends the search loop at the first match.
  std::size_t line = config.size();
  if (config.size() > kWorkerLine && holdsKey(kWorkerLine)) {
    line = kWorkerLine;
  } else {
    for (std::size_t k = 0; k < config.size() && line == config.size(); ++k) {
      if (holdsKey(k)) line = k;
    }
  }
  if (line == config.size()) {
    return MakeError(std::string(kMinerConfigFile) + " has no WorkerName line", kMiningNoWorkerLine);
  }
  // The name is not escaped here. FinishMinerInstall passes it through MinerWorkerName first, so
  // it holds no quote or backslash that could break the JSON string. The written comma means
  // another entry has to follow.
  config[line] = "\t\"WorkerName\": \"" + workerName + "\",";
  return {};
}

Status ConnectDonation(AppContext& ctx) {
  // Declared outside the block so the result outlives the lock, which is released before any
  // window or message is opened.
  Status connected;
  {
    auto lock = ctx.donationConn.Lock();
    if (ctx.donationConn.Connected()) return {};
    connected = ctx.donationConn.Connect();
  }
  if (connected.ok()) return {};
  ctx.Ui().SetMainWindowEnabled(true);
  if (connected.error().code == kFtpDirectoryFailed) {
    ctx.log.AddLogLine("ERROR: Read Server Directory...ERROR!");
    ctx.Ui().ShowLogWindow();
  } else {
    ctx.ShowError("Connection Error: " + connected.error().message);
  }
  // The connection's code is replaced so that InstallMiner can tell that this failure has already
  // been reported.
  return MakeError(connected.error().message, kMiningNotConnected);
}

Status DownloadMinerFiles(AppContext& ctx, const DownloadedProgram& installer) {
  const fs::path data = ctx.state.DataDir;
  Status result = DownloadFile(ctx.donationConn, installer.fileName, data / installer.fileName);
  // Skipped when the installer failed, so result holds the first error.
  if (result.ok()) result = DownloadFile(ctx.donationConn, kMinerConfigFile, data / kMinerConfigFile);
  ctx.donationConn.Disconnect();
  return result;
}

Status FinishMinerInstall(AppContext& ctx, const DownloadedProgram& installer, std::string_view nickname,
                          const fs::path& gameDir, const ProgramStarter& starter) {
  const auto files = MinerFilesFor(gameDir);
  // The same prefix lookup fails inside CanInstallMiner, so this returns its error and message,
  // not success.
  if (!files) return CanInstallMiner(installer, gameDir);
  std::error_code ec;
  fs::create_directories(files->configFolder, ec);
  // create_directories also returns false for a folder that already exists, so ec decides.
  if (ec) return MakeError("cannot create " + files->configFolder.string() + ": " + ec.message());

  const fs::path downloaded = ctx.state.DataDir / kMinerConfigFile;
  LineList config;
  if (auto s = config.Load(downloaded); !s.ok()) return s;
  // A configuration without the line stops here, before either copy is written. Both saves come
  // before the start, so the installer is not launched unless the miner's configuration is in
  // place.
  if (auto s = SetWorkerNameLine(config, MinerWorkerName(nickname)); !s.ok()) return s;
  if (auto s = config.Save(downloaded); !s.ok()) return s;
  if (auto s = config.Save(files->config); !s.ok()) return s;

  // Within InstallMiner the connection is already closed at this point; only its parameters are
  // read, to name the server in the question.
  return StartDownloadedProgram(ctx, installer, ctx.state.DataDir / installer.fileName,
                                ServerDescription(ctx.donationConn.Params()), gameDir, starter);
}

Status CanInstallMiner(const DownloadedProgram& installer, const fs::path& gameDir) {
  if (installer.expectedSha256.empty()) return MakeError(FeatureOffMessage(installer), kDownloadedProgramOff);
  if (!MinerFilesFor(gameDir)) {
    return MakeError("The miner runs only in the Wine prefix of the game, and the game folder " + gameDir.string() +
                         " lies in none.",
                     kMiningNoPrefix);
  }
  return {};
}

Status InstallMiner(AppContext& ctx, const DownloadedProgram& installer, std::string_view nickname,
                    const fs::path& gameDir, const ProgramStarter& starter) {
  // Shows an error once and returns it unchanged. A declined start was the user's own choice, and
  // ConnectDonation has already reported a failed connection.
  const auto fail = [&ctx](const Status& s) {
    if (s.error().code != kDownloadedProgramDeclined && s.error().code != kMiningNotConnected) {
      ctx.ShowError(s.error().message);
    }
    return s;
  };
  std::error_code ec;
  // Done before the checks, so an old installer is gone even when they refuse. A failed removal is
  // ignored.
  fs::remove(ctx.state.DataDir / installer.fileName, ec);
  if (auto s = CanInstallMiner(installer, gameDir); !s.ok()) return fail(s);
  if (auto s = ConnectDonation(ctx); !s.ok()) return fail(s);
  if (auto s = DownloadMinerFiles(ctx, installer); !s.ok()) {
    return fail(MakeError("Downloading the miner failed: " + s.error().message, s.error().code));
  }
  if (auto s = FinishMinerInstall(ctx, installer, nickname, gameDir, starter); !s.ok()) return fail(s);
  return {};
}

Status RunMiner(AppContext& ctx, const fs::path& gameDir, const ProgramStarter& starter) {
  return StartInstalled(ctx, gameDir, &MinerFiles::miner, kMinerMissingText, starter);
}

Status UninstallMiner(AppContext& ctx, const fs::path& gameDir, const ProgramStarter& starter) {
  return StartInstalled(ctx, gameDir, &MinerFiles::uninstaller, kUninstallerMissingText, starter);
}

}  // namespace pallax
