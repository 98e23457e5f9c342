/*
 * The plain call prints the built-in release history and needs no session, so it works without a
 * profile or a data folder. With --server a session is prepared, the server's log is downloaded
 * over the local copy, and the text printed is read back from that copy whether or not the
 * download worked. Notes about a missing or older copy go to standard error, apart from the text
 * itself.
 */
#include "cli/program_commands.h"

#include <cstdio>

#include "cli/commands.h"
#include "cli/console_front_end.h"
#include "cli/session.h"
#include "community/release_history.h"
#include "core/file_checks.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax::cli {

const char* const kChangelogSynopsis = "[--server]";
const char* const kChangelogSummary = "the program's release history, or the server's change log";
const char* const kChangelogHelp =
    "usage: pallax-cli changelog [--server]\n"
    "  Prints the program's release history (the \"EXE change log\").\n"
    "  --server: downloads the server's change log ServerLog.log into the data folder,\n"
    "  as the start-up does, and prints it unchanged; when the server has none, the\n"
    "  copy of an earlier run is printed. Exit 1 when the server cannot be reached\n"
    "  (an earlier copy is still printed, marked as such) or no change log exists.\n";

namespace {

void PrintLines(const LineList& lines) {
  for (const auto& line : lines) std::fprintf(stdout, "%s\n", ConsoleText(line).c_str());
}

int ServerChangeLog(const GlobalOptions& options) {
  Session s(options);
  // The steps stop at the first failure, so the settings are read only once the profile has been
  // applied. kReads lets the command run while another run holds the data folder.
  if (!s.PrepareLocal(Session::DataDirUse::kReads, /*quietLog=*/true) || !s.ApplyProfile() || !s.LoadSettings())
    return Finish(s, kExitFailed);
  const auto local = s.ctx.state.DataDir / kServerChangeLogFile;
  // True once the server has settled the matter, by a download or by having no log. A failed
  // connection, presence check or download leaves it false, and an older copy then ends in exit 1.
  bool fetched = false;
  if (ConnectServer(s.ctx)) {
    Result<bool> present = ServerFilePresent(s.ctx.mainConn, kServerChangeLogFile);
    if (present.ok() && !present.value()) {
      fetched = true;  // the server has none: an earlier copy is all there is
    } else if (present.ok()) {
      const Status downloaded = DownloadFile(s.ctx.mainConn, kServerChangeLogFile, local);
      fetched = downloaded.ok();
      if (!downloaded.ok()) {
        std::fprintf(stderr, "error: %s\n", ConsoleText(downloaded.error().message).c_str());
      }
    }
  }
  LineList lines;
  // A copy that exists but cannot be loaded counts as no copy.
  const bool haveCopy = PathExists(local) && lines.Load(local).ok();
  s.fe.Flush();
  if (!haveCopy) {
    std::fprintf(stderr, "Not available...\n");
    return Finish(s, kExitFailed);
  }
  if (!fetched) std::fprintf(stderr, "The server could not be read: the change log of an earlier run follows.\n");
  PrintLines(lines);
  return Finish(s, fetched ? kExitOk : kExitFailed);
}

}  // namespace

int ParseAndRunChangelog(const GlobalOptions& options, const std::vector<std::string>& args,
                         const CommandUsage& usage) {
  if (args.empty()) {
    PrintLines(ProgramReleaseHistory());
    return kExitOk;
  }
  // Exactly one argument is accepted: giving --server twice is a usage error.
  if (args.size() == 1 && args[0] == "--server") return ServerChangeLog(options);
  return usage("takes only --server");
}

}  // namespace pallax::cli
