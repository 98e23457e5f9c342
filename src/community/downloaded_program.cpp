/*
 * Puts three gates in front of starting a downloaded executable: a digest comparison, a Wine
 * prefix lookup and a question to the user. StartDownloadedProgram runs them in that order,
 * compares the digest again after the answer, and passes the prepared start to the caller's
 * starter. Each gate that refuses returns its own error code, which callers use to choose between
 * retrying, showing a message and staying quiet.
 */
#include "community/downloaded_program.h"

#include <system_error>

#include "pallax/build_settings.h"
#include "platform/file_digest.h"
#include "platform/platform.h"
#include "remote/ftp_connection.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

DownloadedProgram UpdaterProgram() {
  // Members are filled by position and all four are strings, so a swapped pair would still
  // compile.
  return {"Updater.exe", build::kUpdaterSha256, "PALLAX_UPDATER_SHA256",
          "It is the program updater: it replaces Pallax with the version the server offers and then starts it."};
}

DownloadedProgram MinerInstallerProgram() {
  return {"Pallax_Support_Nvidia_2.0.2.4.exe", build::kMinerSha256, "PALLAX_MINER_SHA256",
          "It installs NiceHash Miner 2, a cryptocurrency miner. While the miner runs it uses your graphics card "
          "for mining: the computer gets hotter and louder and uses more power. The mining proceeds go to the "
          "server owner (the worker name only tells them who helped), not to you."};
}

std::string ServerDescription(const FtpParams& params) {
  std::string dir = params.directory;
  // Keeps the folder from running into the port: "mods" becomes "/mods", while an empty directory
  // stays empty and the text ends with the port.
  if (!dir.empty() && dir.front() != '/') dir.insert(dir.begin(), '/');
  return "ftp://" + params.host + ":" + std::to_string(params.port) + dir;
}

std::string StartQuestion(const DownloadedProgram& program, const fs::path& file, const std::string& server) {
  return "Start " + program.fileName + " ?\n\n" + "File: " + file.string() + "\n" + "From the server: " + server +
         "\n" + "SHA-256: " + program.expectedSha256 + " (the digest this Pallax build accepts)\n\n" +
         program.purpose + "\n\n" +
         "It runs as a Windows program through wine in the game's prefix, with your normal rights.";
}

std::string FeatureOffMessage(const DownloadedProgram& program) {
  return program.fileName + " is not started by this Pallax build: it was built without a digest for it (" +
         program.settingName + ").";
}

Status CheckDownloadedProgram(const DownloadedProgram& program, const fs::path& file) {
  // Returns before the disk is touched, so a build without a digest neither reads nor deletes the
  // file.
  if (program.expectedSha256.empty()) return MakeError(FeatureOffMessage(program), kDownloadedProgramOff);
  std::error_code ec;
  // A failed file_size returns the largest uintmax_t rather than 0, so the final test of ec is
  // what reports it as missing.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0 || ec) {
    return MakeError(program.fileName + " is missing or empty", kDownloadedProgramMissing);
  }
  auto digest = platform::FileSha256(file);
  // The comparison is exact text, so letter case counts. A digest that could not be computed is
  // handled like a mismatch.
  if (digest.ok() && digest.value() == program.expectedSha256) return {};
  // Whatever it is, it is not the program this build trusts: it does not stay.
  fs::remove(file, ec);
  return MakeError(program.fileName + " is not the program this build accepts (SHA-256 " +
                       (digest.ok() ? digest.value() : digest.error().message) + ", expected " +
                       program.expectedSha256 + "); it was deleted and not started",
                   kDownloadedProgramDigest);
}

Status StartDownloadedProgram(AppContext& ctx, const DownloadedProgram& program, const fs::path& file,
                              const std::string& server, const fs::path& gameDir, const ProgramStarter& starter) {
  if (auto s = CheckDownloadedProgram(program, file); !s.ok()) return s;
  // Looked up before the question, so the user is not asked about a program that has no prefix to
  // run in.
  const auto start = platform::DownloadedProgramStart(file, gameDir);
  if (!start) {
    return MakeError(program.fileName + " is not started: the game folder " + gameDir.string() +
                         " lies in no Wine prefix to run it in",
                     kDownloadedProgramNoPrefix);
  }
  if (!ctx.ConfirmDefaultNo(StartQuestion(program, file, server))) {
    return MakeError(program.fileName + " was not started (declined)", kDownloadedProgramDeclined);
  }
  // The file may have changed while the question was open.
  if (auto s = CheckDownloadedProgram(program, file); !s.ok()) return s;
  // The starter's own code is replaced by kDownloadedProgramStartFailed and only its message is
  // kept, so callers need to know just this enum.
  if (auto s = starter(*start); !s.ok()) {
    return MakeError("cannot start " + program.fileName + ": " + s.error().message, kDownloadedProgramStartFailed);
  }
  return {};
}

}  // namespace pallax
