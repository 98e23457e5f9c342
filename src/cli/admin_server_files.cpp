/*
 * Shows and changes files kept on the server: the start message and its picture, whole text files,
 * the picture archive and the support reports; it also counts votes in a folder on this computer.
 * The ParseAndRun functions check the arguments before an AdminRun is opened, so a usage error
 * costs no password prompt. Once the run is open, its exits go through run.Done, and front end
 * output is flushed before results are printed. A text file is changed by loading the server's
 * copy first and handing it to SaveServerText together with the new lines.
 */
#include "cli/admin_server_files.h"

#include <cstdio>
#include <optional>

#include "admin/server_messages.h"
#include "cli/admin_run.h"
#include "cli/console_front_end.h"
#include "community/support_report.h"
#include "community/user_uploads.h"
#include "core/paths.h"
#include "remote/server_files.h"

namespace pallax::cli {

namespace {

// Serves both "show" and the echo after "set". The page is printed only for a message that blocks
// the start.
void PrintMessage(const StartMessage& m) {
  if (!m.present) {
    std::printf("No start message on the server.\n");
    return;
  }
  std::printf("%s\n", m.blocked ? kStartAllowedNoText : kStartAllowedYesText);
  if (m.blocked) std::printf("Page: %s\n", ConsoleText(m.page).c_str());
  std::printf("Message:\n");
  for (const auto& line : m.message) std::printf("  %s\n", ConsoleText(line).c_str());
}

// Any action other than "clear" and "show" is handled as "set", which dereferences file; the
// caller must have checked the action and given a file for it. page holds a value only when the
// start is to be blocked.
int RunMessage(const GlobalOptions& options, bool passwordStdin, const std::string& action,
               const std::optional<std::filesystem::path>& file, const std::optional<std::string>& page) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false)) return run.Done(false);
  AppContext& ctx = run.s.ctx;
  // One path for all three actions, so that "clear" removes the same copy that "show" and "set"
  // pass to the load and save calls.
  const auto localCopy = ctx.state.DataDir / "Admin" / kStartMessageAdminCopy;
  if (action == "clear") {
    Status s = DeleteServerFile(ctx, kStartMessageFile);
    std::error_code ec;
    // The error_code overload keeps remove from throwing, and its result is not looked at: a local
    // copy that does not exist is no failure.
    std::filesystem::remove(localCopy, ec);
    run.s.fe.Flush();
    if (!s.ok()) {
      // A message that is already missing gets its own wording, but still ends the run as failed.
      run.Error(s.error().code == kServerTextMissing ? "Cant delete... no message on server exists?"
                                                     : s.error().message);
      return run.Done(false);
    }
    std::printf("OK deleted\n");
    return run.Done(true);
  }
  if (action == "show") {
    auto loaded = LoadServerText(ctx, kStartMessageFile, localCopy);
    run.s.fe.Flush();
    if (!loaded.ok()) {
      run.Error(loaded.error().message);
      return run.Done(false);
    }
    // Finding no message is an answer and not an error: PrintMessage says so and the run ends as
    // successful.
    PrintMessage(ParseStartMessage(loaded->lines));
    return run.Done(true);
  }
  // set
  LineList message;
  // Reading the file, composing the text and the question all come before this branch loads or
  // saves anything, so a failure or a "no" leaves the stored message as it was.
  if (Status s = LoadConsoleInput(*file, message); !s.ok()) {
    run.Error("cannot read " + file->string() + ": " + s.error().message);
    return run.Done(false);
  }
  // The flag says whether the start is blocked, not the page text: without --block the page is
  // passed as an empty text.
  auto lines = ComposeStartMessage(message.lines(), page.has_value(), page.value_or(""));
  if (!lines.ok()) {
    run.Error(lines.error().message);
    return run.Done(false);
  }
  // Asked only with --block, since that shuts out everyone but admins; the answer defaults to no.
  if (page && !run.s.fe.ConfirmDefaultNo("Block the start for everyone but admins? Users see the message and the "
                                         "page " +
                                         *page + " only.")) {
    run.Error("not saved: blocking the start was not confirmed");
    return run.Done(false);
  }
  // ComposeStartMessage is given the bare lines, so the encoding of the input file has to be
  // carried over to its result here.
  lines->set_encoding(message.encoding());
  // Loaded after the question, so that the time spent waiting for an answer does not age the copy
  // that the save starts from.
  auto loaded = LoadServerText(ctx, kStartMessageFile, localCopy);
  if (!loaded.ok()) {
    run.Error(loaded.error().message);
    return run.Done(false);
  }
  // No question callback is passed here, unlike in RunServerTextFile.
  auto saved = SaveServerText(ctx, *loaded, *lines, localCopy, nullptr);
  run.s.fe.Flush();
  if (!saved.ok()) {
    run.Error(saved.error().message);
    return run.Done(false);
  }
  std::printf("OK\n");
  // Shows the lines the save returned, not the ones read from the input file.
  PrintMessage(ParseStartMessage(saved->lines));
  return run.Done(true);
}

// A path uploads that picture; no path deletes the one on the server.
int RunMessagePicture(const GlobalOptions& options, bool passwordStdin,
                      const std::optional<std::filesystem::path>& jpeg) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false)) return run.Done(false);
  AppContext& ctx = run.s.ctx;
  const Status s = jpeg ? UploadStartPicture(ctx, *jpeg) : DeleteServerFile(ctx, kStartMessagePictureFile);
  run.s.fe.Flush();
  if (!s.ok()) {
    // The special wording belongs to the delete: an upload shows the error's own message whatever
    // its code.
    run.Error(!jpeg && s.error().code == kServerTextMissing ? "Error or allready deleted" : s.error().message);
    return run.Done(false);
  }
  std::printf("%s\n", jpeg ? "Upload OK" : "Deleted");
  return run.Done(true);
}

// A whole server text file of the "Chat / Donation / Server Log" page:
// printed, or replaced by the lines of `replacement` over a fresh download
// (its local copy in the data folder, as the page keeps it).
int RunServerTextFile(const GlobalOptions& options, bool passwordStdin, const std::string& name,
                      const std::optional<std::filesystem::path>& replacement) {
  LineList lines;
  // The replacement is read before the AdminRun exists, so a wrong path fails without asking for a
  // password. That is why the error is printed directly and kExitFailed returned without run.Done.
  if (replacement) {
    if (Status s = LoadConsoleInput(*replacement, lines); !s.ok()) {
      std::fprintf(stderr, "error: cannot read %s: %s\n", PathText(*replacement).c_str(), s.error().message.c_str());
      return kExitFailed;
    }
  }
  AdminRun run(options, passwordStdin);
  if (!run.Open(false)) return run.Done(false);
  AppContext& ctx = run.s.ctx;
  const auto local = ctx.state.DataDir / name;
  // Needed for both uses: showing prints this copy, replacing passes it to SaveServerText as the
  // state being replaced.
  auto loaded = LoadServerText(ctx, name, local);
  if (!loaded.ok()) {
    run.s.fe.Flush();
    run.Error(loaded.error().message);
    return run.Done(false);
  }
  if (replacement) {
    ConsoleFrontEnd& fe = run.s.fe;
    // The callback lets SaveServerText put a question to the user, with no as the default answer.
    // It holds fe by reference, which is sound because run outlives the call.
    auto saved =
        SaveServerText(ctx, *loaded, lines, local, [&fe](const std::string& q) { return fe.ConfirmDefaultNo(q); });
    fe.Flush();
    if (!saved.ok()) {
      run.Error(saved.error().message);
      return run.Done(false);
    }
    std::printf("OK\n");
    return run.Done(true);
  }
  run.s.fe.Flush();
  // A missing file is reported in words, and the run still ends as successful.
  if (!loaded->present) std::printf("No %s on the server.\n", name.c_str());
  for (const auto& line : loaded->lines) std::printf("%s\n", ConsoleText(line).c_str());
  return run.Done(true);
}

// The status text without the window's " - " and time.
std::string MapStatusText(bool present) {
  // Cuts blanks and dashes from the end only: a text such as "Found - " becomes "Found", while a
  // dash between words stays. The empty test in the loop guards back(), which must not be called
  // on an empty string.
  std::string text = present ? kMapPresentText : kMapMissingText;
  while (!text.empty() && (text.back() == ' ' || text.back() == '-')) text.pop_back();
  return text;
}

// Any action other than "upload" and "delete" shows the status. zip is dereferenced for "upload",
// so the caller must give a path with it.
int RunMap(const GlobalOptions& options, bool passwordStdin, const std::string& action,
           const std::optional<std::filesystem::path>& zip) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false)) return run.Done(false);
  AppContext& ctx = run.s.ctx;
  if (action == "upload") {
    const Status s = UploadPictureArchive(ctx, *zip);
    run.s.fe.Flush();
    if (!s.ok()) {
      run.Error(s.error().message);
      return run.Done(false);
    }
    std::printf("Upload OK\n");
    return run.Done(true);
  }
  if (action == "delete") {
    const Status s = DeleteServerFile(ctx, kPictureArchiveFile);
    run.s.fe.Flush();
    if (!s.ok()) {
      run.Error(s.error().code == kServerTextMissing ? "there is no MAP.zip on the server" : s.error().message);
      return run.Done(false);
    }
    std::printf("OK Deleted\n");
    return run.Done(true);
  }
  // Two separate results: ok() tells whether the server could be asked, the bool whether the file
  // is there. Both values of the bool end the run as successful.
  const Result<bool> present = ServerFileShown(ctx, kPictureArchiveFile);
  run.s.fe.Flush();
  if (!present.ok()) {
    run.Error(present.error().message);
    return run.Done(false);
  }
  std::printf("%s\n", MapStatusText(*present).c_str());
  return run.Done(true);
}

// Used for the plain listing and for the entries that DeleteSupportReport returns after a delete.
void PrintReports(const std::vector<ReportEntry>& entries) {
  if (entries.empty()) std::printf("No support reports.\n");
  for (const auto& e : entries) {
    std::printf("  %s%s\n", ConsoleText(e.name).c_str(),
                e.plain ? "" : "    (not a plain name: listed only, never opened or deleted)");
  }
}

}  // namespace

int ParseAndRunAdminMessage(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                            const CommandUsage& usage) {
  if (args.empty()) return usage("message: set FILE [--block PAGE-URL], clear, show or picture FILE|--delete");
  const std::string& action = args[0];
  if (action == "clear" || action == "show") {
    if (args.size() != 1) return usage("message " + action + ": unexpected " + args[1]);
    return RunMessage(options, passwordStdin, action, std::nullopt, std::nullopt);
  }
  if (action == "picture") {
    if (args.size() != 2 || args[1].empty()) return usage("message picture: one FILE (a JPEG) or --delete");
    // Compared before the dash test below, which would otherwise refuse --delete as an unknown
    // option. A picture whose name starts with a dash can still be given as ./-name.jpg.
    if (args[1] == "--delete") return RunMessagePicture(options, passwordStdin, std::nullopt);
    if (args[1][0] == '-') return usage("message picture: unexpected " + args[1]);
    return RunMessagePicture(options, passwordStdin, std::filesystem::path(args[1]));
  }
  if (action != "set") return usage("message: unknown action " + action);
  std::optional<std::filesystem::path> file;
  std::optional<std::string> page;
  for (std::size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--block") {
      if (k + 1 >= args.size()) return usage("--block needs the page address");
      // Taken as it stands, even if it starts with a dash. The option may come before or after
      // FILE.
      page = args[++k];
    } else if (!file && !args[k].empty() && args[k][0] != '-') {
      // Accepts a single FILE; a second one fails the !file test and is reported as unexpected.
      file = args[k];
    } else {
      return usage("message set: unexpected " + args[k]);
    }
  }
  if (!file) return usage("message set: no FILE given");
  return RunMessage(options, passwordStdin, action, file, page);
}

// file names the text file on the server, while the path after --set is the local file with the
// new lines. An empty path is refused here.
int ParseAndRunAdminServerText(const GlobalOptions& options, bool passwordStdin, const std::string& file,
                               const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return RunServerTextFile(options, passwordStdin, file, std::nullopt);
  if (args.size() == 2 && args[0] == "--set" && !args[1].empty()) {
    return RunServerTextFile(options, passwordStdin, file, std::filesystem::path(args[1]));
  }
  return usage("takes nothing (show) or --set FILE");
}

int ParseAndRunAdminMap(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                        const CommandUsage& usage) {
  if (args.empty()) return usage("map: status, upload FILE or delete");
  const std::string& action = args[0];
  // Actions without a file are settled first, so that below only "upload" remains and its path can
  // be checked.
  if (action == "status" || action == "delete") {
    if (args.size() != 1) return usage("map " + action + ": unexpected " + args[1]);
    return RunMap(options, passwordStdin, action, std::nullopt);
  }
  if (action != "upload") return usage("map: unknown action " + action);
  if (args.size() != 2 || args[1].empty() || args[1][0] == '-') return usage("map upload: one FILE (a .zip)");
  return RunMap(options, passwordStdin, action, std::filesystem::path(args[1]));
}

int ParseAndRunAdminReports(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                            const CommandUsage& usage) {
  std::optional<std::string> fetch, remove;
  for (std::size_t k = 0; k < args.size(); ++k) {
    // An option without a value after it fails this test and is reported as unexpected. The value
    // is taken unchecked, so "--fetch --delete" asks for a report named "--delete".
    if ((args[k] == "--fetch" || args[k] == "--delete") && k + 1 < args.size()) {
      (args[k] == "--fetch" ? fetch : remove) = args[k + 1];
      ++k;
    } else {
      return usage("reports: unexpected " + args[k]);
    }
  }
  if (fetch && remove) return usage("reports: --fetch or --delete, not both");
  AdminRun run(options, passwordStdin);
  // The list only reads (its index copy in Admin\UserUploads is replaced whole).
  if (!run.Open(false, fetch || remove ? Session::DataDirUse::kChanges : Session::DataDirUse::kReads)) {
    return run.Done(false);
  }
  AppContext& ctx = run.s.ctx;
  if (fetch) {
    auto local = FetchReport(ctx, *fetch);
    run.s.fe.Flush();
    if (!local.ok()) {
      run.Error(local.error().message);
      return run.Done(false);
    }
    // Prints just the path of the local copy, so that a script can use the output.
    std::printf("%s\n", local->string().c_str());
    return run.Done(true);
  }
  if (remove) {
    // Tested before the question and the delete call, so a refused name reaches neither.
    if (!IsAcceptableReportName(*remove)) {
      run.Error("\"" + ConsoleText(*remove) + "\" is not a plain report name: nothing is deleted");
      return run.Done(false);
    }
    // The name is given without its ending: "--delete abc" asks about abc.log.
    if (!run.s.fe.ConfirmDefaultNo("Delete the support report " + *remove + ".log from the server?")) {
      run.Error("not deleted");
      return run.Done(false);
    }
    auto left = DeleteSupportReport(ctx, *remove);
    run.s.fe.Flush();
    if (!left.ok()) {
      run.Error(left.error().message);
      return run.Done(false);
    }
    std::printf("OK deleted %s.log\n", remove->c_str());
    PrintReports(*left);
    return run.Done(true);
  }
  auto entries = LoadReportIndex(ctx);
  run.s.fe.Flush();
  if (!entries.ok()) {
    run.Error(entries.error().message);
    return run.Done(false);
  }
  PrintReports(*entries);
  return run.Done(true);
}

// FOLDER and --texts may come in either order; a second folder is reported as unexpected. The
// votes are counted from files on this computer, so the data folder is opened for reading only.
int ParseAndRunAdminVotes(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                          const CommandUsage& usage) {
  bool showTexts = false;
  std::optional<std::filesystem::path> folder;
  for (const auto& a : args) {
    if (a == "--texts") {
      showTexts = true;
    } else if (!folder && !a.empty() && a[0] != '-') {
      folder = a;
    } else {
      return usage("votes: unexpected " + a);
    }
  }
  if (!folder) return usage("votes: no FOLDER given");
  AdminRun run(options, passwordStdin);
  if (!run.Open(false, Session::DataDirUse::kReads)) return run.Done(false);
  std::error_code ec;
  // With the error_code overload a path that cannot be examined gives false instead of throwing,
  // and ends in the same message as a path that is not a folder.
  if (!std::filesystem::is_directory(*folder, ec)) {
    run.Error(folder->string() + " is not a folder");
    return run.Done(false);
  }
  const VoteCounts counts = CountVoteFolder(*folder);
  run.s.fe.Flush();
  std::printf("%zu vote files\n", counts.files);
  // The counts are stored from index 0 but shown from 1: a 4 in counts[0] is printed as "Vote 1:
  // 4".
  for (std::size_t i = 0; i < counts.counts.size(); ++i) std::printf("  Vote %zu: %d\n", i + 1, counts.counts[i]);
  // Files that did not count are listed by name, so that a total that looks too low can be traced
  // to them.
  for (const auto& f : counts.uncounted)
    std::printf("Not counted (no valid vote at its end): %s\n", ConsoleText(f).c_str());
  if (showTexts) {
    std::printf("Texts:\n");
    for (const auto& line : counts.texts) std::printf("  %s\n", ConsoleText(line).c_str());
  }
  return run.Done(true);
}

}  // namespace pallax::cli
