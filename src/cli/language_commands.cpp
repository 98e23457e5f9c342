/*
 * Lists the interface languages, downloads them, or stores the one the windows start with.
 * ParseAndRunLanguage checks the words and hands over to one function per command, each with its
 * own Session. Listing and choosing share SelectorEntries, so both see the same local list, and
 * both apply the limit of ten selectable entries. The choice itself lives only in the settings
 * file: list reads it and use rewrites it. English is the exception throughout, as it needs no
 * downloaded list.
 */
#include "cli/language_commands.h"

#include <algorithm>
#include <cstdio>

#include "cli/console_front_end.h"
#include "cli/session.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "i18n/language_choice.h"
#include "i18n/language_files.h"
#include "i18n/language_setting.h"
#include "startup/settings_file.h"

namespace pallax::cli {

const char* const kLanguageSynopsis = "list | download | use NAME";
const char* const kLanguageSummary = "the interface language of the windows";
const char* const kLanguageHelp =
    "usage: pallax-cli language list\n"
    "       pallax-cli language download\n"
    "       pallax-cli language use NAME\n"
    "  list: the languages the settings window offers (the downloaded language\n"
    "  list, or English alone), the one the next start uses marked with *.\n"
    "  download: \"Download all Languages\": the server's Langcat.txt and every\n"
    "  listed NAME.lang into the data folder's Language folder. Exit 1 when the\n"
    "  server has no language list or a file failed.\n"
    "  use: sets the \"Language\" of Settings.txt, so the next start of the windows\n"
    "  applies NAME once its scan of the game folder is done (English: the built-in\n"
    "  texts). NAME must be one of the first ten entries of the downloaded list.\n"
    "  pallax-cli itself always prints its texts in English.\n";

namespace {

// The start-up looks for the stored language among the list's first ten entries only.
constexpr std::size_t kSelectableLanguages = 10;

// The warnings the language list's reading logged (skipped names), on stderr.
void PrintLogWarnings(const Log& log, std::size_t from) {
  // from is the line count taken before the reading, so warnings logged earlier are not repeated.
  const auto lines = log.Lines();
  for (std::size_t k = from; k < lines.size(); ++k) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // a line with the word further on is passed over.
    if (lines[k].rfind("WARNING!", 0) == 0) std::fprintf(stderr, "%s\n", ConsoleText(lines[k]).c_str());
  }
}

// The language selector's entries as the settings window starts with them:
// the local list, or "English" alone without one.
std::vector<std::string> SelectorEntries(Session& s, bool& listFound) {
  // The count must be taken before the list is read, or the warnings of that reading would be
  // missed.
  const std::size_t logged = s.ctx.log.Count();
  auto list = ReadLocalLanguageList(s.ctx.state.DataDir, s.ctx.log);
  PrintLogWarnings(s.ctx.log, logged);
  listFound = list.has_value();
  // The caller cannot tell the fallback from a real list holding just English by the entries, so
  // listFound says which it is.
  return list ? *list : std::vector<std::string>{kEnglish};
}

// Settings that cannot be loaded count as English and not as an error. The list goes to stdout and
// the notes to stderr, so a script reading the list gets entries only. The notes do not change the
// exit code.
int CommandLanguageList(const GlobalOptions& options) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kReads, /*quietLog=*/true)) return Finish(s, kExitFailed);
  LineList settings;
  const std::string current =
      settings.Load(s.ctx.state.SettingsPath).ok() ? EffectiveLanguageSetting(settings) : std::string(kEnglish);
  bool listFound = false;
  const std::vector<std::string> entries = SelectorEntries(s, listFound);
  // English starts as shown, since it works even when the list does not name it, and then needs no
  // note.
  bool currentShown = current == kEnglish;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // A stored language is marked only where the start-up would find it. At index 9, the tenth
    // entry, it gets the star; at index 10 it is printed without one and the note below explains
    // that Pallax starts in English. English is marked at any position.
    const bool marked = entries[k] == current && (current == kEnglish || k < kSelectableLanguages);
    if (marked) currentShown = true;
    std::printf("%s %s\n", marked ? "*" : " ", ConsoleText(entries[k]).c_str());
  }
  if (!listFound) std::fprintf(stderr, "note: no language list yet (run: pallax-cli language download)\n");
  if (!currentShown) {
    std::fprintf(stderr,
                 "note: Settings.txt names the language \"%s\", which is not among the first ten entries of the "
                 "list: Pallax starts in English\n",
                 ConsoleText(current).c_str());
  }
  return Finish(s, kExitOk);
}

// There are three endings: a failed status, a server without a language list, and success. Only
// the last gives kExitOk.
int CommandLanguageDownload(const GlobalOptions& options) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges) || !s.ApplyProfile()) return Finish(s, kExitFailed);
  const LanguageListDownload result = DownloadAllLanguages(s.ctx);
  s.fe.Flush();
  if (!result.status.ok()) {
    std::fprintf(stderr, "error: %s\n", ConsoleText(result.status.error().message).c_str());
    // entries may be empty or hold a part of the list after a failure, so it is tested before use;
    // what it holds is named to show how far the download came.
    if (result.entries && !result.entries->empty()) {
      std::fprintf(stderr, "Languages before the failure:");
      for (const auto& name : *result.entries) std::fprintf(stderr, " %s", ConsoleText(name).c_str());
      std::fprintf(stderr, "\n");
    }
    return Finish(s, kExitFailed);
  }
  // A missing list does not show in the status, so it has its own test. It has to come before the
  // lines below, which use entries without checking it.
  if (!result.listFound) {
    std::fprintf(stderr, "error: %s\n", kNoLanguageFile);
    return Finish(s, kExitFailed);
  }
  std::printf("Downloaded %zu languages into %s:\n", result.entries->size(),
              PathText(LanguageFolder(s.ctx.state.DataDir)).c_str());
  for (const auto& name : *result.entries) std::printf("  %s\n", ConsoleText(name).c_str());
  return Finish(s, kExitOk);
}

// Refuses a name the next start could not apply, and makes all those checks before the settings
// file is created or changed. A refused name therefore leaves the settings as they were.
int CommandLanguageUse(const GlobalOptions& options, const std::string& name) {
  Session s(options);
  if (!s.PrepareLocal(Session::DataDirUse::kChanges, /*quietLog=*/true)) return Finish(s, kExitFailed);
  // English skips the checks, so it can be chosen before any list was downloaded.
  if (name != kEnglish) {
    if (!IsPlainLanguageName(name)) {
      std::fprintf(stderr, "error: \"%s\" is not a plain language name\n", name.c_str());
      return Finish(s, kExitFailed);
    }
    bool listFound = false;
    const std::vector<std::string> entries = SelectorEntries(s, listFound);
    const auto at = std::find(entries.begin(), entries.end(), name);
    // Without a list the entries are only the English fallback, so listFound is tested as well and
    // decides whether the message adds the download hint.
    if (!listFound || at == entries.end()) {
      std::fprintf(stderr, "error: the language list does not offer \"%s\"%s\n", name.c_str(),
                   listFound ? "" : " (run: pallax-cli language download)");
      return Finish(s, kExitFailed);
    }
    // The distance from the start is a zero-based index: the tenth entry gives 9 and passes, the
    // eleventh gives 10 and is refused.
    if (static_cast<std::size_t>(at - entries.begin()) >= kSelectableLanguages) {
      std::fprintf(stderr,
                   "error: \"%s\" stands beyond the tenth entry of the language list; Pallax would start in "
                   "English\n",
                   name.c_str());
      return Finish(s, kExitFailed);
    }
  }
  auto& st = s.ctx.state;
  // Creates the default settings first when there are none, so that the load below has a file to
  // read and the language is set among the other defaults.
  if (!PathExists(st.SettingsPath)) {
    if (Status written = WriteDefaultSettings(s.ctx); !written.ok()) {
      std::fprintf(stderr, "error: %s\n", written.error().message.c_str());
      return Finish(s, kExitFailed);
    }
  }
  LineList settings;
  if (Status read = settings.Load(st.SettingsPath); !read.ok()) {
    std::fprintf(stderr, "error: %s\n", read.error().message.c_str());
    return Finish(s, kExitFailed);
  }
  // The change is made on the loaded lines in memory and reaches the file only through Save, so a
  // failed load never leads to a write.
  SetLanguageSetting(settings, name);
  if (Status saved = settings.Save(st.SettingsPath); !saved.ok()) {
    std::fprintf(stderr, "error: %s\n", saved.error().message.c_str());
    return Finish(s, kExitFailed);
  }
  std::printf("Language: %s (from the next start of Pallax)\n", name.c_str());
  return Finish(s, kExitOk);
}

}  // namespace

// Every wrong form ends in usage before a Session is opened. list and download take no further
// word, while use needs exactly one name that is not empty; a name of several words has to be
// quoted to arrive as one argument.
int ParseAndRunLanguage(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return usage("needs list, download or use NAME");
  const std::string& what = args[0];
  if (what == "list" || what == "download") {
    if (args.size() != 1) return usage(what + " takes no arguments");
    return what == "list" ? CommandLanguageList(options) : CommandLanguageDownload(options);
  }
  if (what == "use") {
    if (args.size() != 2 || args[1].empty()) return usage("use takes one language NAME");
    return CommandLanguageUse(options, args[1]);
  }
  return usage("unknown language command " + what);
}

}  // namespace pallax::cli
