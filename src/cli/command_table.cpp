/*
 * Turns the words after the command name into typed values and hands them to the function that
 * does the work. An entry in the table pairs a command's texts with its parser; FindCommand picks
 * an entry by name and UsageText prints them in table order. The parsers here check the form of
 * their arguments before they call a Command function, so a malformed line stops before any work
 * starts. A mistake returns the usage callback's result, anything else the Command function's exit
 * code. Whether a well-formed number or id really exists is left to the Command function.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include "cli/admin_commands.h"
#include "cli/community_commands.h"
#include "cli/integrity_commands.h"
#include "cli/language_commands.h"
#include "cli/program_commands.h"
#include "core/encoding.h"
#include "core/paths.h"
#include "startup/settings_file.h"

namespace pallax::cli {

namespace {

// Where the summaries start in the usage text's command list.
constexpr std::size_t kSummaryColumn = 31;

// Accepts digits only, so a sign, a blank or an empty string gives nullopt. The limit of nine
// digits keeps std::stoi from throwing: 999999999 still fits a 32-bit int, ten digits may not.
// Leading zeros pass ("007" is 7) and so does 0, which is why callers that count from 1 test the
// lower bound themselves.
std::optional<int> Number(const std::string& s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoi(s);
}

// A stray word is refused rather than ignored, so "sync now" prints the usage error and starts no
// sync.
int RunWithoutArguments(int (*command)(const GlobalOptions&), const GlobalOptions& options,
                        const std::vector<std::string>& args, const CommandUsage& usage) {
  if (!args.empty()) return usage("takes no arguments");
  return command(options);
}

// A table entry holds a plain pointer to a function with three parameters, while CommandStatus
// takes only the options; this wrapper and its likes below bridge the two.
int ParseAndRunStatus(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  return RunWithoutArguments(CommandStatus, options, args, usage);
}

int ParseAndRunSync(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  return RunWithoutArguments(CommandSync, options, args, usage);
}

int ParseAndRunScan(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  return RunWithoutArguments(CommandScan, options, args, usage);
}

// Options may come in any order, and a repeated one replaces the earlier value. Without options
// the whole catalogue is listed as text.
int ParseAndRunList(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  std::optional<std::string> category;
  bool installed = false;
  std::string format = "text";
  for (std::size_t k = 0; k < args.size(); ++k) {
    // As the last word, --category has no value, fails the k + 1 test and ends in the "unexpected"
    // branch; --format behaves the same. The ++k consumes the value, so it is not looked at again
    // as an option.
    if (args[k] == "--category" && k + 1 < args.size()) {
      category = args[++k];
    } else if (args[k] == "--installed") {
      installed = true;
    } else if (args[k] == "--format" && k + 1 < args.size()) {
      format = args[++k];
      // CommandList prints its text form for a format it does not know, so a misspelt name has to
      // be stopped here.
      if (format != "text" && format != "tsv" && format != "json") return usage("unknown format " + format);
    } else {
      return usage("unexpected " + args[k]);
    }
  }
  return CommandList(options, category, installed, format);
}

// "--option ID:GROUP=CHOICE" into answers; an error message when malformed.
std::optional<std::string> ParseLineOption(const std::string& value, std::map<std::string, OptionAnswers>& answers) {
  // For "5:2=3" the colon is at 1 and the equals sign at 3, which gives id "5", group "2" and
  // choice "3". Both searches take the first match.
  const auto colon = value.find(':');
  const auto eq = value.find('=');
  // The order test comes before the cutting: with the equals sign in front of the colon, as in
  // "5=2:3", the length eq - colon - 1 would wrap around to a huge unsigned value.
  if (colon == std::string::npos || eq == std::string::npos || eq < colon) {
    return "--option takes ID:GROUP=CHOICE, not " + value;
  }
  const std::string id = value.substr(0, colon);
  auto group = Number(value.substr(colon + 1, eq - colon - 1));
  auto choice = Number(value.substr(eq + 1));
  // The id is checked before it becomes a key of answers. Only the bounds that hold for every mod
  // are tested here; whether this mod has the group and that many choices is known once its
  // package is in the mirror, and CommandInstall tests it then.
  if (!IsValidModId(id) || !group || !choice || *group < 1 || *group > 6 || *choice < 1) {
    return "--option takes ID:GROUP=CHOICE (GROUP 1-6, CHOICE from 1), not " + value;
  }
  // The group stays counted from 1, the way AnswerMismatch looks it up. operator[] creates the
  // mod's entry on its first answer; a second answer for the same group replaces the first.
  answers[id].lineChoices[*group] = *choice;
  return std::nullopt;
}

// "--file-option ID=N" into answers; an error message when malformed.
std::optional<std::string> ParseFileOption(const std::string& value, std::map<std::string, OptionAnswers>& answers) {
  const auto eq = value.find('=');
  if (eq == std::string::npos) return "--file-option takes ID=N, not " + value;
  const std::string id = value.substr(0, eq);
  auto n = Number(value.substr(eq + 1));
  // "6=2" passes as id "6" and choice 2, while "6=0" and "6=" are refused. The upper limit depends
  // on the mod and is tested by CommandInstall.
  if (!IsValidModId(id) || !n || *n < 1) return "--file-option takes ID=N (N from 1), not " + value;
  // Shares the OptionAnswers entry with --option, so one mod can carry both kinds of answer until
  // its package shows which kind it asks for.
  answers[id].fileChoice = *n;
  return std::nullopt;
}

// Sorts the words into mod ids and answers, which may be mixed freely: "install --option 5:2=3 5"
// is as good as the other order. An id given twice is kept twice here; CommandInstall drops the
// repeat.
int ParseAndRunInstall(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  std::vector<std::string> ids;
  std::map<std::string, OptionAnswers> answers;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--option" || a == "--file-option") {
      // Tested before the ++k below, which would otherwise read past the end of args.
      if (k + 1 >= args.size()) return usage(a + " needs a value");
      const std::string& value = args[++k];
      // Both parsers return the error message, so an empty optional means the value was stored.
      const auto error = a == "--option" ? ParseLineOption(value, answers) : ParseFileOption(value, answers);
      if (error) return usage(*error);
    } else if (IsValidModId(a)) {
      ids.push_back(a);
    } else {
      return usage("not a mod id: " + a);
    }
  }
  if (ids.empty()) return usage("no mod id given");
  // This has to wait until all words are read, because an option may stand in front of its mod's
  // id. Answers for a mod that is not being installed would otherwise go unnoticed, for example
  // after a mistyped id.
  for (const auto& [id, given] : answers) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return usage("options given for mod " + id + ", which is not installed by this command");
  }
  return CommandInstall(options, ids, answers);
}

int ParseAndRunRemove(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return usage("no mod id given");
  // All ids are checked before the first is removed, so "remove 5 x/y" leaves mod 5 in place.
  for (const auto& a : args)
    if (!IsValidModId(a)) return usage("not a mod id: " + a);
  return CommandRemove(options, args);
}

int ParseAndRunReset(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.size() != 1 || !IsValidModId(args[0])) return usage("takes one mod id");
  return CommandReset(options, args[0]);
}

// Handles three forms with different argument counts: save and load need exactly one non-empty
// FILE, load-last takes none.
int ParseAndRunConfig(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return usage("needs save FILE, load FILE or load-last");
  const std::string& what = args[0];
  if (what == "save" || what == "load") {
    if (args.size() != 2 || args[1].empty()) return usage(what + " takes one FILE");
    if (what == "save") return CommandConfigSave(options, args[1]);
    // Only load asks for this. A path that does not exist passes the test, so that case is left to
    // the loading itself.
    if (auto refused = NotARegularFile(args[1])) return usage(*refused);
    return CommandConfigLoad(options, std::filesystem::path(args[1]));
  }
  if (what == "load-last") {
    if (args.size() != 1) return usage("load-last takes no FILE");
    // No path stands for the configuration saved at the last game start; CommandConfigLoad chooses
    // its file by this nullopt.
    return CommandConfigLoad(options, std::nullopt);
  }
  return usage("unknown configuration command " + what);
}

int ParseAndRunPictures(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  return RunWithoutArguments(CommandPictures, options, args, usage);
}

int ParseAndRunClean(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  return RunWithoutArguments(CommandClean, options, args, usage);
}

int ParseAndRunStartGame(const GlobalOptions& options, const std::vector<std::string>& args,
                         const CommandUsage& usage) {
  // With at most one word allowed, and that word being --updater, the size of args alone tells
  // below which program to start.
  if (args.size() > 1 || (args.size() == 1 && args[0] != "--updater")) return usage("takes only --updater");
  return CommandStartGame(options, args.size() == 1);
}

// "CATEGORY:OPTION=CHOICE"; nullopt when it does not have that form.
std::optional<XvmSetting> ParseXvmSetting(const std::string& value) {
  // Same cutting as for --option, but all three parts are numbers: "1:2=3" becomes category 1,
  // option 2, choice 3.
  const auto colon = value.find(':');
  const auto eq = value.find('=');
  if (colon == std::string::npos || eq == std::string::npos || eq < colon) return std::nullopt;
  auto category = Number(value.substr(0, colon));
  auto option = Number(value.substr(colon + 1, eq - colon - 1));
  auto choice = Number(value.substr(eq + 1));
  // Only the lower bounds can be checked without the server's list of XVM options; a number that
  // is too high is found later, in CommandXvm.
  if (!category || !option || !choice || *category < 1 || *option < 1 || *choice < 1) return std::nullopt;
  return XvmSetting{*category, *option, *choice};
}

int ParseAndRunXvm(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return usage("needs list or set CATEGORY:OPTION=CHOICE...");
  if (args[0] == "list") {
    if (args.size() != 1) return usage("list takes no arguments");
    // List and set share one function; the last argument tells them apart, so the empty settings
    // list here means "show" and not "change nothing".
    return CommandXvm(options, {}, false);
  }
  if (args[0] == "set") {
    if (args.size() < 2) return usage("set needs at least one CATEGORY:OPTION=CHOICE");
    std::vector<XvmSetting> settings;
    // All settings are parsed before CommandXvm is called, so a mistake in the third one does not
    // leave the first two written. They are passed on in the order typed, repeats included.
    for (std::size_t k = 1; k < args.size(); ++k) {
      auto setting = ParseXvmSetting(args[k]);
      if (!setting) return usage("set takes CATEGORY:OPTION=CHOICE (numbers from 1), not " + args[k]);
      settings.push_back(*setting);
    }
    return CommandXvm(options, settings, true);
  }
  return usage("unknown xvm command " + args[0]);
}

int ParseAndRunDetect(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  // Without --use the found folders are only printed; nullopt carries that choice to
  // CommandDetect.
  if (args.empty()) return CommandDetect(options, std::nullopt);
  if (args.size() == 2 && args[0] == "--use") {
    const auto n = Number(args[1]);
    // The upper limit is the number of folders found, which is known only after the search, so
    // CommandDetect tests it.
    if (!n || *n < 1) return usage("--use takes a number from 1, not " + args[1]);
    return CommandDetect(options, *n);
  }
  return usage("takes only --use N");
}

// An option key as typed: "PreLoad Pictures?", "preload pictures" and
// "preloadpictures" are the same.
std::string LooseKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    // These characters are dropped wherever they stand, so "PreLoad Pictures?" becomes
    // "preloadpictures". Both sides of a comparison must go through this function.
    if (c == ' ' || c == '?' || c == '_') continue;
    // The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
    // plain char above 0x7f can have.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Translates loosely typed keys into the exact keys of the settings and passes only those on. The
// code page is handled apart because its value is a number or "auto", not yes or no.
int ParseAndRunSettings(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return CommandSettings(options, {});
  if (args[0] != "set" || args.size() < 2) return usage("takes nothing or set KEY=yes|no...");
  // A throwaway model that only supplies the list of option names; the user's real settings are
  // loaded by CommandSettings. It has to outlive flags, whose entries point to values inside a
  // model.
  SettingsModel keys;
  const std::vector<SettingsFlag> flags = SettingsFlags(keys);
  std::vector<std::pair<std::string, bool>> changes;
  // Three states: the outer optional is empty when no code page was typed, the inner one is empty
  // for "auto", and otherwise it holds the number.
  std::optional<std::optional<int>> codePage;
  for (std::size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    // The last equals sign separates key and value, so the value itself can never contain one.
    const std::size_t eq = a.rfind('=');
    if (eq == std::string::npos) return usage("set takes KEY=yes|no, not " + a);
    const std::string value = a.substr(eq + 1);
    if (LooseKey(a.substr(0, eq)) == "codepage") {
      const auto number = ParseSettingsInt(value);
      if (value == "auto") {
        // Assigning an empty inner optional fills the outer one and so records "auto". Assigning
        // std::nullopt instead would empty the outer one, and the word would be lost as if never
        // typed.
        codePage = std::optional<int>();
      } else if (number && IsKnownCodePage(*number)) {
        codePage = number;
      } else {
        return usage("the code page is auto or a number from 1250 to 1258, not " + value);
      }
      continue;
    }
    if (value != "yes" && value != "no") return usage("the value of " + a.substr(0, eq) + " is yes or no");
    // Both keys are reduced by LooseKey, so "clean_logs" and "Clean Logs" would select the same
    // option. The value was already checked above and is compared exactly: "Yes" is refused.
    const auto flag = std::find_if(flags.begin(), flags.end(),
                                   [&](const SettingsFlag& f) { return LooseKey(f.key) == LooseKey(a.substr(0, eq)); });
    if (flag == flags.end()) return usage("no yes/no option " + a.substr(0, eq) + " (see: pallax-cli settings)");
    // The key is taken from the flag and not from the command line, because CommandSettings
    // compares keys exactly and skips one that matches nothing. Repeats are kept, and the later
    // one wins when they are applied in order.
    changes.emplace_back(flag->key, value == "yes");
  }
  return CommandSettings(options, changes, codePage);
}

}  // namespace

// The vector is built on the first call and stays unchanged until the program ends, so references
// and pointers to its entries remain valid. The order of the entries is the order of the usage
// text. An entry's synopsis has to be "" and not null when there are no arguments, since UsageText
// reads its first character.
const std::vector<CommandEntry>& Commands() {
  static const std::vector<CommandEntry> commands = {
      {"status", "", "data folder, game folder, server, catalogue, installed mods",
       "usage: pallax-cli status\n  Prints the data folder, the game folder, the server (never its password),\n"
       "  the catalogue counts, the installed mods and whether the catalogue is up to date.\n",
       ParseAndRunStatus},
      {"sync", "", "the start-up without windows, then the database update",
       "usage: pallax-cli sync\n  Reads the profile and settings, connects, shows the start message, loads the\n"
       "  mod lists and server settings (a newer program version is only reported),\n"
       "  downloads the categories, scans the game folder and runs the database update.\n"
       "  Prints the program's log lines in order. A blocked server ends with exit 1.\n",
       ParseAndRunSync},
      {"list", "[--category NAME] [--installed] [--format text|tsv|json]", "the mods of the catalogue",
       "usage: pallax-cli list [--category NAME] [--installed] [--format text|tsv|json]\n"
       "  Lists id, name, category, version stamp, normal/optional and installed state.\n",
       ParseAndRunList},
      {"install", "ID... [--option ID:GROUP=CHOICE]... [--file-option ID=N]...",
       "check the mods as the main window does, then install them",
       "usage: pallax-cli install ID... [--option ID:GROUP=CHOICE]... [--file-option ID=N]...\n"
       "  Checks each mod as the main window does (XVM rules, single-choice categories,\n"
       "  options), then runs the install. GROUP, CHOICE and N count from 1 as the\n"
       "  options dialog lists them: --option 5:2=3 answers the second question of mod 5\n"
       "  with its third choice; --file-option 6=2 picks the second file option of mod 6.\n"
       "  Without an answer the package's defaults stay. Exit 1 when a mod failed.\n",
       ParseAndRunInstall},
      {"remove", "ID...", "take installed mods out of the game",
       "usage: pallax-cli remove ID...\n  Takes the mods' installed files out of the game at once.\n",
       ParseAndRunRemove},
      {"reset", "ID", "\"Reset this Mod\": out of the game and out of the mirror",
       "usage: pallax-cli reset ID\n  Takes the mod out of the game and deletes its archive, pictures and records.\n",
       ParseAndRunReset},
      {"scan", "", "re-derive which mods are installed",
       "usage: pallax-cli scan\n  Re-derives which mods are installed from the game folder.\n", ParseAndRunScan},
      {"pictures", "", "download the preview pictures and descriptions the mirror lacks",
       "usage: pallax-cli pictures\n"
       "  \"Download ALL preview pictures now\": unpacks the server's MAP.zip (fetched once),\n"
       "  then fetches every description record and preview picture of the mods of the\n"
       "  last sync's server list that the data folder lacks, then re-derives which mods\n"
       "  are installed. With \"PreLoad Pictures?\" set to yes in Settings.txt, sync does\n"
       "  the same in place of its first scan. Exit 1 when a part failed.\n",
       ParseAndRunPictures},
      {"config", "save FILE | load FILE | load-last", "save or load a configuration of installed mods",
       "usage: pallax-cli config save FILE\n"
       "       pallax-cli config load FILE\n"
       "       pallax-cli config load-last\n"
       "  save: writes the ids of the installed mods to FILE (a .zcf file) and copies the\n"
       "  game's res_mods\\configs and mods\\configs folders, with the chosen file options,\n"
       "  beside the data folder's configs\\<name of FILE>. The server profile is never\n"
       "  written over.\n"
       "  load: asks \"Delete first all allready installed Mods ? \" (--yes/--no), installs\n"
       "  the configuration's mods that are still on the server and copies the saved\n"
       "  folders back. load-last: the same with the configuration saved when the game\n"
       "  was last started from Pallax. Exit 1 when a part failed.\n",
       ParseAndRunConfig},
      {"clean", "", "the cleaning with the options of Settings.txt",
       "usage: pallax-cli clean\n"
       "  Deletes what the ten cleaning options (the Clean... keys of Settings.txt)\n"
       "  choose: mods and res_mods, logs, screenshots, replays, the game's caches,\n"
       "  Pallax's pictures, configurations or downloaded content. Asks \"Start cleaning\n"
       "  now ?\" (--yes/--no). Refuses while the game runs. Exit 1 when refused,\n"
       "  answered No or failed.\n",
       ParseAndRunClean},
      {"start-game", "[--updater]", "start the game (or its launcher) under Wine",
       "usage: pallax-cli start-game [--updater]\n"
       "  Removes res\\scripts\\client\\gui\\mods\\mod__.pyc, puts the XVM backup back and\n"
       "  starts WorldOfTanks.exe (--updater: WoTLauncher.exe) with wine, in the game\n"
       "  folder, with WINEPREFIX of the prefix that holds it. With installed mods the\n"
       "  last used configuration is saved (see config load-last). Exit 1 when the game\n"
       "  was not started or the configuration was not saved.\n",
       ParseAndRunStartGame},
      {"report", kReportSynopsis, kReportSummary, kReportHelp, ParseAndRunReport},
      {"vote", kVoteSynopsis, kVoteSummary, kVoteHelp, ParseAndRunVote},
      {"changelog", kChangelogSynopsis, kChangelogSummary, kChangelogHelp, ParseAndRunChangelog},
      {"xvm", "list | set CATEGORY:OPTION=CHOICE...", "show or change the XVM settings",
       "usage: pallax-cli xvm list\n"
       "       pallax-cli xvm set CATEGORY:OPTION=CHOICE...\n"
       "  list: fetches the XVM options of the server and prints each category, its\n"
       "  options and their choices, numbered from 1 as the XVM settings window shows\n"
       "  them; \"*\" marks the choice the game's XVM configuration has in force.\n"
       "  Writes nothing.\n"
       "  set: writes each chosen choice into the XVM configuration files, as picking it\n"
       "  in the window does (xvm set 1:2=3: category 1, option 2, its third choice),\n"
       "  then refreshes the XVM backup as closing the window does. Exit 2, with nothing\n"
       "  written, for a number that does not exist; exit 1 when XVM is not installed or\n"
       "  a file was not written.\n",
       ParseAndRunXvm},
      {"detect", "[--use N]", "find the game in Wine, Lutris, Steam and Bottles folders",
       "usage: pallax-cli detect [--use N]\n"
       "  Looks for WorldOfTanks.exe where Linux players install the game: the Wine\n"
       "  prefixes ~/.wine and $WINEPREFIX, Lutris prefixes in ~/Games, every Steam\n"
       "  library (native and Flatpak Steam, with the libraries of libraryfolders.vdf)\n"
       "  with the Proton prefixes in steamapps/compatdata, and Bottles bottles. It\n"
       "  reads only a few folders deep, follows no link out of these places and stops\n"
       "  after a few seconds. Prints one line per game folder: number, kind (wine\n"
       "  prefix, Lutris, Steam/Proton, Bottles) and folder, separated by tabs.\n"
       "  --use N writes the N-th folder as the game folder (\"Game PATH\") into\n"
       "  Settings.txt. Exit 1 when nothing was found or N is not one of the folders.\n",
       ParseAndRunDetect},
      {"settings", "[set KEY=yes|no... codepage=N|auto]", "show the settings, or set their yes/no options",
       "usage: pallax-cli settings\n"
       "       pallax-cli settings set KEY=yes|no... [codepage=N|auto]\n"
       "  Prints the game folder, the yes/no options of Settings.txt (the settings\n"
       "  dialog's check boxes and cleaning options), the language and the code page\n"
       "  of text files without byte order mark. codepage=1250..1258 sets it for a\n"
       "  server whose files use another one; codepage=auto takes it from the\n"
       "  locale's language again (LC_ALL, LC_CTYPE, LANG). set changes\n"
       "  options as the settings dialog's save does (Settings.txt written, then the\n"
       "  installed mods derived again). KEY is the option's key as printed; case,\n"
       "  blanks, '_' and '?' do not count: \"set preloadpictures=yes\". The game\n"
       "  folder is set by detect --use, the language by language use.\n",
       ParseAndRunSettings},
      {"admin", kAdminSynopsis, kAdminSummary, kAdminHelp, ParseAndRunAdmin},
      {"language", kLanguageSynopsis, kLanguageSummary, kLanguageHelp, ParseAndRunLanguage},
      {"verify", kVerifySynopsis, kVerifySummary, kVerifyHelp, ParseAndRunVerify},
      {"repair", kRepairSynopsis, kRepairSummary, kRepairHelp, ParseAndRunRepair},
      {"conflicts", kConflictsSynopsis, kConflictsSummary, kConflictsHelp, ParseAndRunConflicts},
  };
  return commands;
}

// The name must match exactly, case included. The result points into the static table, so the
// caller must not delete it and may keep it.
const CommandEntry* FindCommand(const std::string& name) {
  for (const auto& entry : Commands()) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// Lays out one line per command with the summaries aligned. "  status" has 8 characters and is
// padded to 31, so its summary starts at offset 31; the long synopsis of install pushes its
// summary onto a line of its own, at the same offset.
std::string UsageText() {
  std::string text =
      "usage: pallax-cli [--data-dir DIR] [--profile FILE] [--yes|--no] COMMAND [ARGS]\n"
      "\n"
      "Commands:\n";
  for (const auto& entry : Commands()) {
    std::string line = std::string("  ") + entry.name;
    // The blank belongs to the synopsis, so a command without arguments gets none.
    if (*entry.synopsis != '\0') line += std::string(" ") + entry.synopsis;
    // A summary that does not fit after the synopsis goes on the next line.
    if (line.size() >= kSummaryColumn) {
      // A line of exactly 31 characters also breaks, because the summary would touch the synopsis;
      // with 30 characters the padding still leaves one blank.
      line += "\n" + std::string(kSummaryColumn, ' ');
    } else {
      line.resize(kSummaryColumn, ' ');
    }
    text += line + entry.summary + "\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  --data-dir DIR    the data folder (default: as the program finds it)\n"
      "  --profile FILE    the server profile (default: default.zcf next to the program,\n"
      "                    or for an installed program in ~/.config/Pallax/)\n"
      "  --yes, --no       the answer to every question (default: ask on the terminal,\n"
      "                    refuse without one)\n"
      "  -h, --help        this text; COMMAND --help for one command\n"
      "\n"
      "Exit codes: 0 success, 1 an operation failed, 2 usage.\n";
  return text;
}

}  // namespace pallax::cli
