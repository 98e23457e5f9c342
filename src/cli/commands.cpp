/*
 * Carries out the commands once their arguments are parsed. A command function opens a Session,
 * prepares only what it needs of the data folder, profile, settings, catalogue and server
 * connection, calls the same core functions as the windows, and turns the outcome into an exit
 * code through Finish. The steps share s.ctx.state, so their order matters: settings before
 * anything in the game folder, the local catalogue before looking up mods. Results of the core
 * functions often come back through fields of s.fe, which are read after the call. A mod counts as
 * installed by its marker file in the data folder.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "catalogue/browser.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/consistency_scan.h"
#include "catalogue/fields.h"
#include "catalogue/mod_update.h"
#include "catalogue/server_settings.h"
#include "catalogue/start_message.h"
#include "cli/session.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "install/install_run.h"
#include "install/mod_options.h"
#include "install/mod_reset.h"
#include "install/saved_config.h"
#include "integrity/conflicts.h"
#include "maintenance/cleaning.h"
#include "maintenance/game_launch.h"
#include "pallax/build_settings.h"
#include "platform/game_search.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"
#include "startup/code_page_setting.h"
#include "startup/server_profile.h"
#include "startup/settings_file.h"
#include "startup/startup_sequence.h"

namespace pallax::cli {

namespace {

// The marker is INF_ACTIVE/<id>.inf, so mod 5 is installed when 5.inf exists. Ids also come from
// catalogue lines, which is why an invalid one counts as not installed instead of being used as a
// path. The game folder is not consulted: after a change there the answer is current only once the
// markers have been derived again.
bool Installed(const AppContext& ctx, const std::string& id) {
  auto marker = JoinUnderRoot(ctx.state.DataDir / "INF_ACTIVE", id + ".inf");
  return IsValidModId(id) && marker.ok() && PathExists(*marker);
}

// A JSON string; control characters (C0, DEL, C1) are escaped, so the text
// is safe on a terminal too.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  auto escaped = [&out](unsigned code) {
    char buf[8];
    // Four hex digits are enough, since only codes up to 0x9f get here; the six characters and the
    // closing zero fit the buffer of eight.
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          escaped(c);
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
          // The ++i skips the second byte, which would otherwise be written once more after its
          // escape.
          escaped(static_cast<unsigned char>(s[++i]));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A tab inside a field would add a column to its row, so it becomes a blank before the text is
// made ready for the console.
std::string TsvText(std::string s) {
  std::replace(s.begin(), s.end(), '\t', ' ');
  return ConsoleText(s);
}

// The browser's view of one mod: its category's list with the mod's entry.
struct ModEntry {
  ModLine line;
  int categoryIndex = -1;
};

// Returns the first catalogue line with this id. A mod whose category is missing from the category
// list counts as not found, because without the index its category could not be shown or checked.
std::optional<ModEntry> FindMod(const AppContext& ctx, const std::string& id) {
  for (const auto& raw : ctx.state.LocalModList) {
    auto line = ParseModLine(raw);
    if (!line || line->id != id) continue;
    const auto& cats = ctx.state.CategoryList.lines();
    auto it = std::find(cats.begin(), cats.end(), line->category);
    if (it == cats.end()) return std::nullopt;
    // The index counts from 0 and is the position in CategoryList, as FillModList expects it.
    return ModEntry{*line, static_cast<int>(it - cats.begin())};
  }
  return std::nullopt;
}

// Builds the list the main window would show for one category. names and checked run in parallel,
// so one index addresses a mod in both; the caller must pass an index that is valid in
// CategoryList.
ShownModList ShowCategory(AppContext& ctx, int categoryIndex) {
  const ModListFill fill = FillModList(ctx, categoryIndex);
  ShownModList list;
  list.category = ctx.state.CategoryList[static_cast<std::size_t>(categoryIndex)];
  for (const auto& e : fill.entries) {
    list.names.push_back(e.name);
    list.checked.push_back(e.checked);
  }
  list.selected = fill.selected;
  return list;
}

}  // namespace

// Reports from local files only; no server is contacted. It reads Settings.txt itself instead of
// calling LoadSettings, and a missing file just leaves the placeholder text.
int CommandStatus(const GlobalOptions& options) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kReads, /*quietLog=*/true)) return Finish(s, kExitFailed);
  auto& st = s.ctx.state;
  // The settings as they are, without creating anything in the game folder.
  LineList settings;
  std::string gameDir = "(no Settings.txt yet)";
  if (settings.Load(st.SettingsPath).ok()) {
    const auto& lines = settings.lines();
    // A key stands on one line and its value on the next. Writing the bound as i + 1 < size keeps
    // the value line in range and also works for an empty file, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == "Game PATH") gameDir = lines[i + 1];
  }
  FtpParams server = BuiltinServerParams();
  // Field 4 is the highest one read, so at least five fields are needed; a shorter profile leaves
  // the built-in values.
  if (st.ProfileFields.size() > 4) {
    server.host = st.ProfileFields[0];
    server.port = std::atoi(st.ProfileFields[1].c_str());
    server.directory = st.ProfileFields[4];
  }
  s.LoadLocalCatalogue();
  // With the error_code, is_directory returns false for an unreadable path instead of throwing.
  std::error_code ec;
  std::printf("Data folder:  %s\n", ConsoleText(PathText(st.DataDir)).c_str());
  std::printf("Game folder:  %s%s\n", ConsoleText(gameDir).c_str(), fs::is_directory(gameDir, ec) ? "" : "  (missing)");
  std::printf("Server:       %s port %d, folder %s%s\n", ConsoleText(server.host).c_str(), server.port,
              ConsoleText(server.directory).c_str(), st.ProfileFields.empty() ? " (built-in)" : " (profile)");
  if (!st.ServerNickName.empty()) std::printf("Server name:  %s\n", ConsoleText(st.ServerNickName).c_str());
  std::size_t mods = 0;
  std::vector<std::string> installed;
  for (const auto& raw : st.LocalModList) {
    auto line = ParseModLine(raw);
    // Lines that do not parse as a mod are left out of the count, so it can be smaller than the
    // number of lines in the list.
    if (!line) continue;
    ++mods;
    if (Installed(s.ctx, line->id)) installed.push_back(line->id + "  " + line->name);
  }
  std::printf("Catalogue:    %zu mods in %zu categories\n", mods, st.CategoryList.size());
  // Up to date means the same lines in the same order; one changed version stamp is enough for
  // "changes pending". This only compares with the list of the last download, not with the server
  // as it is now.
  const bool upToDate = !st.ServerModList.empty() && st.ServerModList.lines() == st.LocalModList.lines();
  std::printf("Database:     %s\n", st.LocalModList.empty() ? "not synced yet (run: pallax-cli sync)"
                                      : upToDate            ? "up to date with the last downloaded server list"
                                                            : "changes pending (run: pallax-cli sync)");
  std::printf("Installed:    %zu\n", installed.size());
  for (const auto& i : installed) std::printf("  %s\n", ConsoleText(i).c_str());
  return Finish(s, kExitOk);
}

// Runs the start-up and then the database update as a chain of gates. Each gate reads a result the
// step before it left in the session or its front end, and the first failure ends the command with
// exit 1. Failed pictures and failed mods are tested last, so the update and the scan are complete
// even then.
int CommandSync(const GlobalOptions& options) {
  Session s(options);
  s.fe.FollowLog();
  // The session is passed twice: its context holds the state, and the session itself receives the
  // calls of the start-up.
  const StartupOutcome outcome = RunStartup(s.ctx, s);
  if (outcome != StartupOutcome::Completed) return Finish(s, kExitFailed);
  if (!s.settingsFetch.ok()) {
    s.fe.ShowError(std::string(kServerSettingsFile) + ": " + s.settingsFetch.error().message);
    return Finish(s, kExitFailed);
  }
  // A completed start-up is not enough: it must also have armed the update, or there would be
  // nothing to run below.
  if (!s.fe.databaseUpdateArmed()) return Finish(s, kExitFailed);
  // The update reads this choice from the front end, so it has to be copied from the loaded
  // settings before the call.
  s.fe.preloadMods = s.model.preloadMods;
  // There is no event loop here to fire the timer, so its handler is called directly.
  OnDatabaseUpdateTimer(s.ctx, s.fe, ModResetSteps());
  const std::string upToDate =
      s.ctx.state.UpToDateText.empty() ? std::string(kBuiltinUpToDateText) : s.ctx.state.UpToDateText;
  // The final status text is the sign of success. It is compared with the server's own wording
  // when there is one and with the built-in wording otherwise; a change to how the update reports
  // its end must keep these two in step.
  if (s.fe.databaseStatus() != upToDate) {
    s.fe.ShowError("the database update did not finish (see the log lines above)");
    return Finish(s, kExitFailed);
  }
  // The update may have refreshed installed mods: the installed markers are
  // derived again, as the windows do after an update. An update that changed
  // no mod leaves the game and the file lists as the start-up's scan saw them:
  // that scan's markers stand when it ended well.
  const bool scanAgain = s.fe.updateChangedMods() || s.fe.lastScanOk() != true;
  if (scanAgain && !ScanWotDir(s.ctx, s.fe).ok()) {
    s.fe.ShowError("the consistency scan after the update failed");
    return Finish(s, kExitFailed);
  }
  // Pictures are judged only when their download was started; with the pre-load option off,
  // nothing ran that could have failed.
  if (s.fe.picturesStarted() && !s.fe.picturesOk()) {
    s.fe.ShowError("the picture pre-download of the start-up failed (see the log lines above)");
    return Finish(s, kExitFailed);
  }
  if (!s.fe.failedMods().empty()) {
    std::string ids;
    // The separator goes in front of every id but the first, so 5 and 9 read "5, 9".
    for (const auto& id : s.fe.failedMods()) ids += (ids.empty() ? "" : ", ") + id;
    s.fe.ShowError("mods not brought up to date: " + ids + " (the log lines above say why)");
    return Finish(s, kExitFailed);
  }
  return Finish(s, kExitOk);
}

// Collects the matching rows first and prints them afterwards, so the three formats share one
// filter. No match is not an error: the result is an empty list and exit 0.
int CommandList(const GlobalOptions& options, const std::optional<std::string>& category, bool installedOnly,
                const std::string& format) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kReads, /*quietLog=*/true)) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  // Sorting comes before the rows are collected, so all formats print in the same order. It sorts
  // the list in the session's state, not a copy.
  SortLocalModList(s.ctx.state);
  struct Row {
    ModLine line;
    bool installed;
  };
  std::vector<Row> rows;
  for (const auto& raw : s.ctx.state.LocalModList) {
    auto line = ParseModLine(raw);
    if (!line) continue;
    // The name must match exactly, case included; an unknown category gives an empty list.
    if (category && line->category != *category) continue;
    const bool inst = Installed(s.ctx, line->id);
    if (installedOnly && !inst) continue;
    rows.push_back({*line, inst});
  }
  if (format == "json") {
    std::printf("[");
    // JSON allows no comma after the last element, so each one but the first brings the comma in
    // front of it. No rows print "[]"; otherwise the closing bracket gets a line of its own.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      std::printf("%s\n  {\"id\": %s, \"name\": %s, \"category\": %s, \"version\": %s, \"optional\": %s, \"installed\": %s}",
                  i ? "," : "", JsonText(r.line.id).c_str(), JsonText(r.line.name).c_str(),
                  JsonText(r.line.category).c_str(), JsonText(r.line.version).c_str(),
                  r.line.IsNormal() ? "false" : "true", r.installed ? "true" : "false");
    }
    std::printf("%s]\n", rows.empty() ? "" : "\n");
  } else if (format == "tsv") {
    // The header is printed even without rows, so a reader of the output always finds the column
    // names.
    std::printf("id\tname\tcategory\tversion\tkind\tinstalled\n");
    for (const auto& r : rows)
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", TsvText(r.line.id).c_str(), TsvText(r.line.name).c_str(),
                  TsvText(r.line.category).c_str(), TsvText(r.line.version).c_str(),
                  r.line.IsNormal() ? "normal" : "optional", r.installed ? "yes" : "no");
  } else {
    // The widths are minimums: a longer name is printed in full and shifts the columns behind it.
    // Scripts are better served by tsv or json.
    for (const auto& r : rows)
      std::printf("%5s  %-32s %-20s %-20s %-8s %s\n", ConsoleText(r.line.id).c_str(), ConsoleText(r.line.name).c_str(),
                  ConsoleText(r.line.category).c_str(), ConsoleText(r.line.version).c_str(),
                  r.line.IsNormal() ? "normal" : "optional", r.installed ? "installed" : "");
  }
  return Finish(s, kExitOk);
}

// What a mod in the mirror asks when it is checked: line options (groups
// 1..6 with the number of their choices) when it has no file-option file,
// else the number of its file options.
struct ModQuestions {
  std::map<int, int> lineGroups;
  int fileOptions = 0;
};

// Reads the option files of the unpacked package, so the mod must be in the mirror already. A file
// that cannot be read yields no questions, and any answer given for that mod is then reported as
// not fitting.
ModQuestions QuestionsOf(const ModPaths& paths) {
  ModQuestions q;
  if (IsFile(paths.opt2)) {
    if (auto opt2 = ReadFileOptionFile(paths.opt2); opt2.ok()) q.fileOptions = static_cast<int>(opt2->Names().size());
  } else if (IsFile(paths.opt)) {
    if (auto opt = ReadLineOptionFile(paths.opt); opt.ok()) {
      for (int g = 0; g < kOptionGroupCount; ++g) {
        const auto n = static_cast<int>(opt->Choices(g).size());
        // Groups count from 0 in the file and from 1 on the command line. If Choices(1) has four
        // entries, lineGroups[2] becomes 4; a group without choices gets no entry and so counts as
        // absent.
        if (n > 0) q.lineGroups[g + 1] = n;
      }
    }
  }
  return q;
}

// An answer the mod has no question or no choice for; nullopt when all fit.
std::optional<std::string> AnswerMismatch(const std::string& id, const OptionAnswers& given, const ModQuestions& q) {
  // With lineGroups {2: 4} for mod 5, the answer 5:2=4 fits, 5:2=5 has no such choice and 5:3=1
  // has no such group. Values below 1 are not tested here, because the argument parser refuses
  // them.
  for (const auto& [group, choice] : given.lineChoices) {
    auto found = q.lineGroups.find(group);
    if (found == q.lineGroups.end()) return "mod " + id + " has no option group " + std::to_string(group);
    if (choice > found->second) {
      return "option group " + std::to_string(group) + " of mod " + id + " has no choice " + std::to_string(choice);
    }
  }
  if (given.fileChoice) {
    // Tested apart from the upper limit, so that a mod without file options gets its own message
    // instead of "no file option 1".
    if (q.fileOptions == 0) return "mod " + id + " has no file options";
    if (*given.fileChoice > q.fileOptions) {
      return "mod " + id + " has no file option " + std::to_string(*given.fileChoice);
    }
  }
  return std::nullopt;
}

// Works in phases: fetch all packages, check all answers, apply options and queue mod by mod, then
// one install run for the whole queue. A mod that fails in a phase is counted and left out while
// the others go on; only an answer that does not fit stops everything. The exit code depends on
// whether there was any failure, not on how many.
int CommandInstall(const GlobalOptions& options, const std::vector<std::string>& ids,
                   const std::map<std::string, OptionAnswers>& answers) {
  Session s(options);
  // The tests run from left to right and stop at the first failure, so settings are loaded only
  // after the data folder and the profile are ready.
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.ApplyProfile() || !s.LoadSettings())
    return Finish(s, kExitFailed);
  if (!CheckGameDir(s.ctx)) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  if (s.ctx.state.LocalModList.empty()) {
    std::fprintf(stderr, "error: no catalogue yet: run pallax-cli sync first\n");
    return Finish(s, kExitFailed);
  }
  if (!s.ServerLetsIn()) return Finish(s, kExitFailed);
  // The options step asks the front end for its answers, so they must be in place before
  // RunOptionsStep is called below.
  s.fe.optionAnswers = answers;
  int failures = 0;

  // Every mod's archive is in the mirror before anything else happens: its
  // option files are read from there, and nothing in the game folder changes
  // before the new package is ready. Fetched the way the install run fetches.
  std::vector<std::string> wanted;
  for (const auto& id : ids) {
    // An id typed twice is fetched and queued once. Only ids that are ready in the mirror are in
    // wanted.
    if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) continue;
    if (!FindMod(s.ctx, id)) {
      std::fprintf(stderr, "error: no mod with id %s in the catalogue\n", id.c_str());
      ++failures;
      continue;
    }
    auto paths = MirrorPathsFor(s.ctx.state.DataDir, id);
    if (!paths.ok()) {
      ++failures;
      continue;
    }
    // An archive whose unpack never happened is unpacked again; one that
    // cannot be is gone then, and fetched anew.
    (void)UnpackArchiveWithoutPackage(s.ctx, s.ctx.state.DataDir, *paths);
    // An archive already in the mirror is used as it is, without a download. The test has to
    // follow the unpack attempt above, which may have removed a broken archive.
    if (!IsFile(paths->zip)) {
      if (Status fetched = FetchModIntoMirror(s.ctx, s.ctx.mainConn, s.ctx.state.DataDir, *paths); !fetched.ok()) {
        // Flushing first puts the pending log lines, which tell what led to the failure, ahead of
        // the error message.
        s.fe.Flush();
        std::fprintf(stderr, "error: mod %s could not be fetched: %s\n", id.c_str(), ConsoleText(fetched.error().message).c_str());
        ++failures;
        continue;
      }
    }
    wanted.push_back(id);
  }
  // Answers the mods have no question for are a usage error: nothing is installed.
  for (const auto& id : wanted) {
    // Checked only now because the option files come with the package. All mods are checked before
    // the first is changed, so a wrong answer for the last one leaves the game folder untouched;
    // the fetched packages stay in the mirror.
    auto given = answers.find(id);
    if (given == answers.end()) continue;
    auto paths = MirrorPathsFor(s.ctx.state.DataDir, id);
    // Dereferenced without a test: the same call already succeeded for each id in wanted.
    if (auto mismatch = AnswerMismatch(id, given->second, QuestionsOf(*paths))) {
      s.fe.Flush();
      std::fprintf(stderr, "error: %s\n", mismatch->c_str());
      return Finish(s, kExitUsage);
    }
  }

  // CheckChanged calls back through these hooks where the window would act: to take a mod out of
  // the game and to ask for its options.
  BrowserHooks hooks;
  hooks.resetInGame = [](AppContext& c, const std::string& id) { return ResetModInGame(c, id); };
  // The options were applied to the package before the check (below).
  hooks.optionsStep = [](AppContext& c, const std::string& id) {
    const std::string warning = OverwriteWarning(c.state.DataDir, id, c.state.LocalModList.lines());
    if (!warning.empty()) c.log.AddLogLine("WARNING! " + warning);
    return true;
  };
  // Holds the ids handed to the install run, so that each can be checked against its marker
  // afterwards.
  std::vector<std::string> queued;
  for (const auto& id : wanted) {
    auto mod = FindMod(s.ctx, id);
    // Rebuilt for every mod, because queuing the one before may have changed what is checked in
    // the same category.
    ShownModList list = ShowCategory(s.ctx, mod->categoryIndex);
    auto it = std::find(list.names.begin(), list.names.end(), mod->line.name);
    // The list holds names and no ids, so the mod is found by its name within its own category.
    if (it == list.names.end()) {
      ++failures;
      continue;
    }
    const int index = static_cast<int>(it - list.names.begin());
    list.selected = index;
    s.ctx.state.SelectedMod = id;

    // The options first, into the package in the mirror: a mod whose answers
    // could not be applied is not installed, and nothing of it left the game.
    s.fe.currentMod = id;
    // Two tests are needed: the step can be accepted while the front end has noted that the
    // options of this mod could not be applied.
    if (RunOptionsStep(s.ctx, s.fe, id) != OptionsStepResult::Accepted || s.fe.optionsFailed(id)) {
      std::fprintf(stderr, "error: mod %s was not taken (%s)\n", id.c_str(),
                   s.fe.optionsFailed(id) ? "its options could not be applied" : "refused by its options");
      ++failures;
      continue;
    }
    if (list.checked[static_cast<std::size_t>(index)]) {
      // Installed already: the ready package is copied over the installed
      // files; nothing is removed first.
      s.ctx.state.CopyQueue.push_back(id);
      queued.push_back(id);
      continue;
    }
    // The mark is set before the call, as a click in the window would have done; CheckChanged then
    // reads the new state from the list.
    list.checked[static_cast<std::size_t>(index)] = true;
    const CheckOutcome outcome = CheckChanged(s.ctx, hooks, list, index);
    if (outcome == CheckOutcome::Queued) {
      queued.push_back(id);
    } else {
      std::fprintf(stderr, "error: mod %s was not taken (it could not be prepared)\n", id.c_str());
      ++failures;
    }
  }
  // One run handles the whole queue. With nothing queued it is skipped, and the failures counted
  // so far decide the exit code.
  if (!queued.empty()) {
    const Status run = DownloadAndInstallMods(s.ctx, s.fe);
    if (!run.ok()) ++failures;
    for (const auto& id : queued) {
      // The run's own status does not name the mods, so each marker is tested; a mod without one
      // is reported even when the run ended well.
      if (!Installed(s.ctx, id)) {
        std::fprintf(stderr, "error: mod %s is not installed after the run\n", id.c_str());
        ++failures;
      }
    }
  }
  return Finish(s, failures ? kExitFailed : kExitOk);
}

// Works without the server: neither the profile nor a connection is needed. It also does not
// require the mod to be in the catalogue, so a mod the server has dropped can still be taken out.
// One failing id does not stop the others.
int CommandRemove(const GlobalOptions& options, const std::vector<std::string>& ids) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettings()) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  int failures = 0;
  for (const auto& id : ids) {
    if (!IsValidModId(id)) {
      std::fprintf(stderr, "error: %s is not a mod id\n", id.c_str());
      ++failures;
      continue;
    }
    // Read before the removal, since the messages below need to know the state from before it.
    const bool wasInstalled = Installed(s.ctx, id);
    ResetReport report;
    // The report is used on failure too: the error message says how many files were already gone
    // when the removal stopped.
    const Status st = ResetModInGame(s.ctx, s.ctx.state.FoldersNow(), id, &report);
    s.fe.Flush();
    if (!st.ok()) {
      std::fprintf(stderr, "error: mod %s: %s (%d game files removed before)\n", id.c_str(), ConsoleText(st.error().message).c_str(),
                   report.removedFiles);
      ++failures;
      continue;
    }
    if (!report.hadRecord) {
      // Without its file list nothing can be taken out of the game.
      std::fprintf(stderr, "error: mod %s: %s, nothing removed\n", id.c_str(),
                   wasInstalled ? "its file list record is missing" : "it is not installed");
      ++failures;
      continue;
    }
    // A record without a marker can remain from an earlier removal. If files were still found and
    // removed, that counts as success; with none removed, the user is told that nothing happened.
    if (!wasInstalled && report.removedFiles == 0) {
      std::fprintf(stderr, "error: mod %s is not installed, nothing removed\n", id.c_str());
      ++failures;
      continue;
    }
    std::printf("Removed mod %s: %d game %s", id.c_str(), report.removedFiles,
                report.removedFiles == 1 ? "file" : "files");
    if (report.keptFiles > 0) {
      // Listed files that are not the mod's own stay (the log says why for each).
      std::printf("; %d listed %s left in place", report.keptFiles, report.keptFiles == 1 ? "file" : "files");
    }
    std::printf("\n");
  }
  (void)ScanWotDir(s.ctx, s.fe);
  return Finish(s, failures ? kExitFailed : kExitOk);
}

// Goes further than remove and also deletes the mod's data in the mirror. Unlike remove, it needs
// the mod in the local catalogue.
int CommandReset(const GlobalOptions& options, const std::string& id) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettings()) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  if (!IsValidModId(id) || !FindMod(s.ctx, id)) {
    std::fprintf(stderr, "error: no mod with id %s in the catalogue\n", id.c_str());
    return Finish(s, kExitFailed);
  }
  class Host : public ResetThisModHost {
   public:
    // ResetThisMod asks its host whether a mod is selected in the list; here the command line has
    // named it, so the answer is fixed. Which mod it is comes from SelectedMod, set before the
    // call.
    bool ModEntrySelected() override { return true; }
  } host;
  s.ctx.state.SelectedMod = id;
  const Status st = ResetThisMod(s.ctx, host);
  (void)ScanWotDir(s.ctx, s.fe);
  return Finish(s, st.ok() ? kExitOk : kExitFailed);
}

// Counts over the local catalogue after the scan, so a marker of a mod that is no longer listed is
// not part of the number. The count is printed only when the scan ended well.
int CommandScan(const GlobalOptions& options) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettings()) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  const Status st = ScanWotDir(s.ctx, s.fe);
  if (st.ok()) {
    std::size_t n = 0;
    for (const auto& raw : s.ctx.state.LocalModList) {
      auto line = ParseModLine(raw);
      if (line && Installed(s.ctx, line->id)) ++n;
    }
    s.fe.Flush();
    std::printf("Installed mods: %zu\n", n);
  }
  return Finish(s, st.ok() ? kExitOk : kExitFailed);
}

int CommandPictures(const GlobalOptions& options) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.ApplyProfile() || !s.LoadSettings()) {
    return Finish(s, kExitFailed);
  }
  s.LoadLocalCatalogue();
  // The server is needed for the download itself; the list of what to fetch is the file of the
  // last sync, tested next.
  if (!s.ServerLetsIn()) return Finish(s, kExitFailed);
  // The server's list as the last sync fetched it (a server may list no mods).
  if (!IsFile(s.ctx.state.DataDir / kServerModListFile)) {
    s.fe.ShowError("there is no server mod list yet (run: pallax-cli sync)");
    return Finish(s, kExitFailed);
  }
  s.ctx.log.AddLogLine(kLogPredownloadStart);
  s.fe.StartPicturePredownload();
  // picturesOk is read right after the start, so the download runs to its end inside that call.
  return Finish(s, s.fe.picturesOk() ? kExitOk : kExitFailed);
}

std::optional<std::string> NotARegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Only something that exists and is no regular file is refused, such as a folder or a pipe,
  // which could block on opening. A missing path, or one whose status cannot be read, returns
  // nullopt and is left to the code that opens it. Links are followed, so a link to a regular file
  // passes.
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return std::nullopt;
  return PathText(path) + " is not a regular file";
}

int CommandConfigSave(const GlobalOptions& options, const std::filesystem::path& file) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettings()) return Finish(s, kExitFailed);
  // SaveConfigToFile asks the front end for the target instead of taking it as a parameter, so
  // both fields must be set before the call.
  s.fe.configFile = file;
  s.fe.profileFiles = s.ProfileFiles();
  const ConfigCommand command = SaveConfigToFile(s.ctx, s.fe);
  // Started only says that the saving began. The result is an optional that stays empty when no
  // save was reported, so its presence is tested before its value.
  const bool saved = command == ConfigCommand::Started && s.fe.configSaveResult && s.fe.configSaveResult->ok();
  if (saved) {
    s.fe.Flush();
    std::printf("Saved %zu mods to %s\n", InstalledModIds(s.ctx.state.DataDir).size(), PathText(file).c_str());
  }
  return Finish(s, saved ? kExitOk : kExitFailed);
}

// With a path it loads that file, with nullopt the last used configuration. It needs the server as
// well as a valid game folder, because the mods of the configuration are installed anew.
int CommandConfigLoad(const GlobalOptions& options, const std::optional<std::filesystem::path>& file) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.ApplyProfile() || !s.LoadSettings())
    return Finish(s, kExitFailed);
  if (!CheckGameDir(s.ctx)) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  if (!s.ServerLetsIn()) return Finish(s, kExitFailed);
  s.fe.configFile = file;
  const ConfigCommand command = file ? LoadConfigFromFile(s.ctx, s.fe) : LoadLastUsedConfig(s.ctx, s.fe);
  // Three tests in this order: the command was not refused, a load result was reported, and that
  // result is good. The last one must not be read without the second.
  if (command != ConfigCommand::Started || !s.fe.configLoadResult || !s.fe.configLoadResult->ok()) {
    return Finish(s, kExitFailed);
  }
  // The install run has ended: its restore must have run and every mod must be installed.
  bool complete = s.fe.configLoadEnded && s.fe.restoreResult && s.fe.restoreResult->ok();
  auto ids = ReadConfigIds(s.ctx, file ? *file : s.ctx.state.DataDir / kLastUsedConfigFile);
  if (ids.ok()) {
    for (const auto& id : ids.value()) {
      if (!Installed(s.ctx, id)) {
        s.fe.Flush();
        std::fprintf(stderr, "note: mod %s of the configuration is not installed (not on the server any more?)\n",
                     id.c_str());
      }
    }
  }
  if (!complete) std::fprintf(stderr, "error: the configuration was not loaded completely\n");
  return Finish(s, complete ? kExitOk : kExitFailed);
}

int CommandClean(const GlobalOptions& options) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettings()) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  // False means the cleaning did not begin, for instance because the question was answered No.
  // Whether a cleaning that did begin succeeded is in cleaningResult.
  if (!PressStartCleaning(s.ctx, s.fe, s.model.cleaning)) return Finish(s, kExitFailed);
  const bool cleaned = s.fe.cleaningResult && s.fe.cleaningResult->ok();
  return Finish(s, cleaned ? kExitOk : kExitFailed);
}

// Exit 1 does not always mean that the game is not running: once it has started, a configuration
// that could not be saved also gives exit 1.
int CommandStartGame(const GlobalOptions& options, bool updater) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettings()) return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  const GameStart started = StartGame(s.ctx, s.fe, updater ? GameTarget::Launcher : GameTarget::Client);
  if (started != GameStart::Started) return Finish(s, kExitFailed);
  s.fe.Flush();
  std::printf("Started %s\n", updater ? kGameLauncherExecutable : kGameClientExecutable);
  // With installed mods the last used configuration was saved as well.
  const bool snapshotFailed = s.fe.lastUsedSaveResult && !s.fe.lastUsedSaveResult->ok();
  // Covers the case where no save was reported at all: with three installed mods and an empty
  // lastUsedSaveResult this is true. Without installed mods no save is expected, and an empty
  // result is fine.
  const bool zelFailed = !InstalledModIds(s.ctx.state.DataDir).empty() && !s.fe.lastUsedSaveResult;
  return Finish(s, snapshotFailed || zelFailed ? kExitFailed : kExitOk);
}

// The search comes before PrepareLocal, so plain listing works without a usable data folder. With
// --use the search runs again, and N counts in the list printed by this run.
int CommandDetect(const GlobalOptions& options, std::optional<int> use) {
  Session s(options);
  const platform::GameSearchResult result = platform::FindGameInstalls();
  for (std::size_t k = 0; k < result.found.size(); ++k) {
    const auto& install = result.found[k];
    std::printf("%zu\t%s\t%s\n", k + 1, platform::GameInstallKindText(install.kind),
                ConsoleText(PathText(install.gameDir)).c_str());
  }
  // Standard output may be buffered while standard error is not; without the flush the warnings
  // could appear ahead of the list.
  std::fflush(stdout);
  if (!result.complete)
    std::fprintf(stderr, "WARNING! The search stopped at its time limit; some places were not searched\n");
  if (result.found.empty()) {
    std::fprintf(stderr, "ERROR! Not found\n");
    return Finish(s, kExitFailed);
  }
  if (!use) return Finish(s, kExitOk);
  // The upper bound protects the index below: with two folders found, 3 is refused here.
  if (*use < 1 || static_cast<std::size_t>(*use) > result.found.size()) {
    std::fprintf(stderr, "ERROR: there is no folder %d (found %zu)\n", *use, result.found.size());
    return Finish(s, kExitFailed);
  }
  // The game folder in the settings is about to be replaced, so a wrong one must not stop the
  // command, as it would in commands that work in that folder.
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.LoadSettingsToReplaceGameDir())
    return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  // The printed numbers start at 1 and the vector at 0, so --use 1 takes element 0.
  s.model.gameDirField = PathText(result.found[static_cast<std::size_t>(*use - 1)].gameDir);
  if (Status written = WriteSettings(s.ctx, s.model, s.SettingsEffects()); !written.ok()) {
    s.fe.Flush();
    std::fprintf(stderr, "ERROR: %s\n", ConsoleText(written.error().message).c_str());
    return Finish(s, kExitFailed);
  }
  s.fe.Flush();
  std::printf("Game PATH: %s\n", ConsoleText(s.model.gameDirField).c_str());
  return Finish(s, kExitOk);
}

int CommandSettings(const GlobalOptions& options, const std::vector<std::pair<std::string, bool>>& changes,
                    const std::optional<std::optional<int>>& codePage) {
  Session s(options);
  // Without changes the data folder is opened for reading only and the log stays quiet, so the
  // output is just the settings.
  const bool reads = changes.empty() && !codePage;
  const auto use = reads ? Session::DataDirUse::kReads : Session::DataDirUse::kChanges;
  // The options can be read and set while the game folder is wrong.
  if (!s.PrepareLocal(use, /*quietLog=*/reads) || !s.LoadSettingsToReplaceGameDir()) {
    return Finish(s, kExitFailed);
  }
  // Done before the options are written: if the code page cannot be changed, the command ends with
  // the yes/no options as they were. The inner optional is passed on, empty for "auto".
  if (codePage) {
    if (Status changed = ChangeCodePageSetting(s.ctx, *codePage); !changed.ok()) {
      s.fe.Flush();
      std::fprintf(stderr, "ERROR: %s\n", changed.error().message.c_str());
      return Finish(s, kExitFailed);
    }
  }
  // The flags point into s.model, so assigning through flag.value changes the very model that
  // WriteSettings saves, and the listing at the end shows the new values. s.model must not be
  // replaced while flags is in use.
  const std::vector<SettingsFlag> flags = SettingsFlags(s.model);
  if (!changes.empty()) {
    for (const auto& [key, value] : changes) {
      for (const SettingsFlag& flag : flags) {
        // Keys are compared exactly, and one that matches no flag has no effect; the argument
        // parser therefore passes the flag's own key.
        if (key == flag.key) *flag.value = value;
      }
    }
    // Needed only when options are written, because saving them also derives the installed mods
    // again, and that works from the catalogue.
    s.LoadLocalCatalogue();
    if (Status written = WriteSettings(s.ctx, s.model, s.SettingsEffects()); !written.ok()) {
      s.fe.Flush();
      std::fprintf(stderr, "ERROR: %s\n", ConsoleText(written.error().message).c_str());
      return Finish(s, kExitFailed);
    }
  }
  s.fe.Flush();
  std::printf("Game PATH: %s\n", ConsoleText(s.model.gameDirField).c_str());
  for (const SettingsFlag& flag : flags) std::printf("%s=%s\n", flag.key, *flag.value ? "yes" : "no");
  std::printf("Language: %s\n", ConsoleText(s.model.language.Text()).c_str());
  // Read again from the data folder after a possible change, so the word in brackets tells the
  // stored state and not what was typed.
  const bool codePageSet = ReadCodePageSetting(s.ctx.state.DataDir).has_value();
  std::printf("Code page: %d (%s)\n", AnsiCodePage(), codePageSet ? "set" : "from the locale");
  return Finish(s, kExitOk);
}

}  // namespace pallax::cli
