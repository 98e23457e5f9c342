/*
 * Runs the three commands that check installed mods against their packages, put files back and
 * list files written by several mods. Each one checks its arguments, opens a Session, prepares the
 * local state and settings, checks the game folder and then calls one library function with the
 * current folders. The order matters because the folders are read from the session's state after
 * that preparation. The front end is flushed before the results are printed, so the log lines come
 * first. Every path after argument checking ends in Finish, which gets the exit code.
 */
#include "cli/integrity_commands.h"

#include <cstdio>
#include <string>

#include "catalogue/consistency_scan.h"
#include "cli/session.h"
#include "core/paths.h"
#include "integrity/conflicts.h"
#include "integrity/repair.h"
#include "integrity/verify.h"
#include "startup/startup_sequence.h"

namespace pallax::cli {

const char* const kVerifySynopsis = "[ID...]";
const char* const kVerifySummary = "compare the installed mods' files with their packages";
const char* const kVerifyHelp =
    "usage: pallax-cli verify [ID...]\n"
    "  Compares every file the file list record of each installed mod (or of the\n"
    "  mods given) names in the game folder with the mod's package in the data\n"
    "  folder (Files\\ID\\, with the chosen options): missing, changed (size, then\n"
    "  SHA-256), and files the package no longer has. One line per finding, then a\n"
    "  summary. Only files whose size or time stamp changed since the last verify\n"
    "  are read again. Exit 1 when something is wrong.\n";
const char* const kRepairSynopsis = "[--configs] [ID...]";
const char* const kRepairSummary = "copy missing and changed files back from the packages";
const char* const kRepairHelp =
    "usage: pallax-cli repair [--configs] [ID...]\n"
    "  Verifies, then copies the missing and changed files back from the packages.\n"
    "  A package that is missing or lacks files is fetched again from the server\n"
    "  and unpacked through the checked unpack. Files below res_mods\\configs\\ and\n"
    "  mods\\configs\\ are left alone unless --configs is given. Nothing is deleted.\n"
    "  Exit 1 when a file could not be repaired.\n";
const char* const kConflictsSynopsis = "";
const char* const kConflictsSummary = "game files that several installed mods write, with the winner";
const char* const kConflictsHelp =
    "usage: pallax-cli conflicts\n"
    "  Lists every game file that the file list records of more than one installed\n"
    "  mod name (letter case does not count), with the mod whose file is in the game.\n";

namespace {

// Stops at the first argument that is neither the switch nor a mod id and hands it back in bad for
// the usage message. A null configs means the command has no such switch, so "--configs" is then
// tested as an id. Without arguments ids stays empty, which stands for all installed mods.
bool ParseIds(const std::vector<std::string>& args, std::vector<std::string>& ids, bool* configs, std::string& bad) {
  for (const std::string& arg : args) {
    if (configs && arg == "--configs") {
      *configs = true;
    } else if (IsValidModId(arg)) {
      ids.push_back(arg);
    } else {
      bad = arg;
      return false;
    }
  }
  return true;
}

// Only 1 takes the singular: 1 gives "1 file", 0 gives "0 files".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintProblem(const char* what, const Error& error) {
  std::fprintf(stderr, "error: %s: %s\n", what, ConsoleText(error.message).c_str());
}

}  // namespace

int ParseAndRunVerify(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  std::vector<std::string> ids;
  std::string bad;
  // Wrong arguments are turned down before a Session exists, so they cause no work on the folders.
  if (!ParseIds(args, ids, nullptr, bad)) return usage("not a mod id: " + bad);
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kReads) || !s.LoadSettings()) return Finish(s, kExitFailed);
  if (!CheckGameDir(s.ctx)) return Finish(s, kExitFailed);
  const Folders folders = s.ctx.state.FoldersNow();
  auto report = VerifyInstalledMods({folders.dataDir, folders.gameDir, ids, {}});
  s.fe.Flush();
  if (!report.ok()) {
    PrintProblem("verify failed", report.error());
    return Finish(s, kExitFailed);
  }
  // An index that could not be saved is only a warning: the findings still hold, and the exit code
  // depends on them alone.
  if (!report->indexError.empty()) {
    std::fprintf(stderr, "warning: the verify index was not saved: %s\n", ConsoleText(report->indexError).c_str());
  }
  for (const Finding& f : report->findings) std::printf("%s\n", ConsoleText(FindingLine(f)).c_str());
  // The line is left open here and finished by one of the branches below. The number in brackets
  // is the count of files read, which can be lower than the count of files checked.
  std::printf("Verified %s, %s (%zu read): ", Count(report->mods.size(), "mod", "mods").c_str(),
              Count(report->files, "file", "files").c_str(), report->hashed);
  if (report->clean()) {
    std::printf("every file matches its package\n");
  } else {
    std::printf("%s\n", Count(report->findings.size(), "finding", "findings").c_str());
  }
  return Finish(s, report->clean() ? kExitOk : kExitFailed);
}

// Unlike verify, this opens the data folder for changes, applies the profile and loads the local
// catalogue, because a package may have to be fetched again before its files can be copied.
int ParseAndRunRepair(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  std::vector<std::string> ids;
  bool configs = false;
  std::string bad;
  if (!ParseIds(args, ids, &configs, bad)) return usage("not a mod id: " + bad);
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.ApplyProfile() || !s.LoadSettings())
    return Finish(s, kExitFailed);
  if (!CheckGameDir(s.ctx)) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  const Folders folders = s.ctx.state.FoldersNow();
  RepairRequest request{folders.dataDir, folders.gameDir, ids, configs, {}};
  auto report = RepairInstalledMods(s.ctx, request);
  // report.ok() tells whether the repair ran and gave a report at all; report->ok() at the end is
  // the report's own verdict and decides the exit code.
  if (!report.ok()) {
    s.fe.Flush();
    PrintProblem("repair failed", report.error());
    return Finish(s, kExitFailed);
  }
  // Mods whose files are all back count as installed again.
  if (!report->outcomes.empty()) (void)ScanWotDir(s.ctx, s.fe);
  // Comes after the scan, so that the scan's log lines are printed before the list of outcomes.
  s.fe.Flush();
  // Every action other than Copied and the two kept ones is counted as failed, so a newly added
  // RepairAction lands there until it is given its own branch.
  std::size_t copied = 0, kept = 0, failed = 0;
  for (const RepairOutcome& o : report->outcomes) {
    std::printf("%s\n", ConsoleText(RepairLine(o)).c_str());
    if (o.action == RepairAction::Copied) ++copied;
    else if (o.action == RepairAction::KeptConfig || o.action == RepairAction::KeptOptions) ++kept;
    else ++failed;
  }
  // The sentence grows by the parts that apply. Three files copied, one kept and one failed in two
  // mods give "Repaired 3 files of 2 mods, left 1 file as it is (--configs puts configuration
  // files back), 1 could not be repaired". The mods counted are those verified, not just those
  // with repairs.
  std::printf("Repaired %s of %s", Count(copied, "file", "files").c_str(),
              Count(report->verify.mods.size(), "mod", "mods").c_str());
  if (!report->refetched.empty()) {
    std::printf(", fetched %s again", Count(report->refetched.size(), "package", "packages").c_str());
  }
  // The hint is left out when --configs was already given, since repeating the command with it
  // would change nothing.
  if (kept) {
    std::printf(", left %s as %s%s", Count(kept, "file", "files").c_str(), kept == 1 ? "it is" : "they are",
                configs ? "" : " (--configs puts configuration files back)");
  }
  if (failed) std::printf(", %zu could not be repaired", failed);
  std::printf("\n");
  return Finish(s, report->ok() ? kExitOk : kExitFailed);
}

// Conflicts are information and not a failure: the exit code is good however many are found, and
// only a preparation or search that fails gives kExitFailed.
int ParseAndRunConflicts(const GlobalOptions& options, const std::vector<std::string>& args,
                         const CommandUsage& usage) {
  if (!args.empty()) return usage("takes no arguments");
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kReads) || !s.LoadSettings()) return Finish(s, kExitFailed);
  if (!CheckGameDir(s.ctx)) return Finish(s, kExitFailed);
  const Folders folders = s.ctx.state.FoldersNow();
  auto conflicts = FindConflicts({folders.dataDir, folders.gameDir, {}});
  s.fe.Flush();
  if (!conflicts.ok()) {
    PrintProblem("conflicts failed", conflicts.error());
    return Finish(s, kExitFailed);
  }
  for (const Conflict& c : conflicts.value()) std::printf("%s\n", ConsoleText(ConflictLine(c)).c_str());
  // The verb follows the count: "1 file is written by", but "0 files are written by".
  std::printf("%s written by more than one installed mod\n",
              (Count(conflicts->size(), "file", "files") + (conflicts->size() == 1 ? " is" : " are")).c_str());
  return Finish(s, kExitOk);
}

}  // namespace pallax::cli
