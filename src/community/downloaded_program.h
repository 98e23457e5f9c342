// Windows programs that the server offers and the program starts: the updater
// "Updater.exe" and the miner installer of the mining donation. The server is
// written to by everyone who shares its account, so nothing on it vouches for
// a program. One is started only when
//   - its SHA-256 equals the digest fixed in this build (an empty digest
//     switches the feature off), checked before the question and again right
//     before the start, also for a copy that was already on disk; a file with
//     another digest is deleted and nothing is started;
//   - the user said Yes to a question that names the file, the server, the
//     digest and what the program does (No is the default), every time;
//   - the game runs in a Wine prefix: the program runs through "wine" in that
//     prefix, never with raised rights.
// Starting goes through the caller's ProgramStarter, which the windows fill
// with platform::StartDetached and the tests with a recorder.
//
// Threads: any; the question goes through ctx.Confirm.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.h"
#include "platform/program_start.h"

namespace pallax {

struct AppContext;
struct FtpParams;

using ProgramStarter = std::function<Status(const platform::ProgramStart&)>;

enum DownloadedProgramError {
  kDownloadedProgramOff = 1900,  // no digest in this build
  kDownloadedProgramMissing,     // no file, or an empty one
  kDownloadedProgramDigest,      // another digest: the file was deleted
  kDownloadedProgramDeclined,    // the user said No
  kDownloadedProgramNoPrefix,    // the game runs in no Wine prefix
  kDownloadedProgramStartFailed, // the system did not start it
};

struct DownloadedProgram {
  std::string fileName;        // as on the server and in DataDir
  std::string expectedSha256;  // lower-case hex; empty: off in this build
  std::string settingName;     // the build setting that holds the digest
  std::string purpose;         // what the program does, for the question
};

// The two programs with this build's digests.
DownloadedProgram UpdaterProgram();
DownloadedProgram MinerInstallerProgram();

// "ftp://host:port/dir": the server a program came from, without user name
// or password.
std::string ServerDescription(const FtpParams& params);

// The text of the start question.
std::string StartQuestion(const DownloadedProgram& program, const std::filesystem::path& file,
                          const std::string& server);

// The message for a build without the digest.
std::string FeatureOffMessage(const DownloadedProgram& program);

// Compares the file's digest with the build's; a file with another digest is
// deleted (kDownloadedProgramDigest). kDownloadedProgramOff without a digest,
// kDownloadedProgramMissing for no file or an empty one.
Status CheckDownloadedProgram(const DownloadedProgram& program, const std::filesystem::path& file);

// The whole start: check, question, check again, start through wine in the
// game's prefix. Every refusal and failure is an error whose message says
// why; nothing is shown here except the question.
Status StartDownloadedProgram(AppContext& ctx, const DownloadedProgram& program, const std::filesystem::path& file,
                              const std::string& server, const std::filesystem::path& gameDir,
                              const ProgramStarter& starter);

}  // namespace pallax
