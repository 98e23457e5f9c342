// pallax-cli: the operations of Pallax without windows.
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/paths.h"

using namespace pallax;
using namespace pallax::cli;

namespace {

const char* kUsage =
    "usage: pallax-cli [--data-dir DIR] [--profile FILE] [--yes|--no] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  status                       data folder, game folder, server, catalogue, installed mods\n"
    "  sync                         the start-up without windows, then the database update\n"
    "  list [--category NAME] [--installed] [--format text|tsv|json]\n"
    "                               the mods of the catalogue\n"
    "  install ID... [--option ID:GROUP=CHOICE]... [--file-option ID=N]...\n"
    "                               check the mods as the main window does, then install them\n"
    "  remove ID...                 take installed mods out of the game\n"
    "  reset ID                     \"Reset this Mod\": out of the game and out of the mirror\n"
    "  scan                         re-derive which mods are installed\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR    the data folder (default: as the program finds it)\n"
    "  --profile FILE    the server profile (default: default.zcf next to the program)\n"
    "  --yes, --no       the answer to every question (default: ask on the terminal,\n"
    "                    refuse without one)\n"
    "  -h, --help        this text; COMMAND --help for one command\n"
    "\n"
    "Exit codes: 0 success, 1 an operation failed, 2 usage.\n";

const std::map<std::string, const char*> kCommandHelp = {
    {"status", "usage: pallax-cli status\n  Prints the data folder, the game folder, the server (never its password),\n"
               "  the catalogue counts, the installed mods and whether the catalogue is up to date.\n"},
    {"sync", "usage: pallax-cli sync\n  Reads the profile and settings, connects, shows the start message, loads the\n"
             "  mod lists and server settings (a newer program version is only reported),\n"
             "  downloads the categories, scans the game folder and runs the database update.\n"
             "  Prints the program's log lines in order. A blocked server ends with exit 1.\n"},
    {"list", "usage: pallax-cli list [--category NAME] [--installed] [--format text|tsv|json]\n"
             "  Lists id, name, category, version stamp, normal/optional and installed state.\n"},
    {"install", "usage: pallax-cli install ID... [--option ID:GROUP=CHOICE]... [--file-option ID=N]...\n"
                "  Checks each mod as the main window does (XVM rules, single-choice categories,\n"
                "  options), then runs the install. GROUP, CHOICE and N count from 1 as the\n"
                "  options dialog lists them: --option 5:2=3 answers the second question of mod 5\n"
                "  with its third choice; --file-option 6=2 picks the second file option of mod 6.\n"
                "  Without an answer the package's defaults stay. Exit 1 when a mod failed.\n"},
    {"remove", "usage: pallax-cli remove ID...\n  Takes the mods' installed files out of the game at once.\n"},
    {"reset", "usage: pallax-cli reset ID\n  Takes the mod out of the game and deletes its archive, pictures and records.\n"},
    {"scan", "usage: pallax-cli scan\n  Re-derives which mods are installed from the game folder.\n"},
};

int Usage(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "pallax-cli: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

std::optional<int> Number(const std::string& s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoi(s);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  GlobalOptions options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--data-dir" || a == "--profile") {
      if (i + 1 >= args.size()) return Usage(a + " needs a value");
      (a == "--data-dir" ? options.dataDir : options.profile) = std::filesystem::path(args[++i]);
    } else if (a == "--yes") {
      options.answer = Answer::Yes;
    } else if (a == "--no") {
      options.answer = Answer::No;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      break;
    }
  }
  if (i >= args.size()) return Usage("no command given");
  const std::string command = args[i++];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i), args.end());
  auto help = kCommandHelp.find(command);
  if (help == kCommandHelp.end()) return Usage("unknown command " + command);
  for (const auto& a : rest) {
    if (a == "-h" || a == "--help") {
      std::fputs(help->second, stdout);
      return kExitOk;
    }
  }
  auto commandUsage = [&](const std::string& message) {
    std::fprintf(stderr, "pallax-cli %s: %s\n%s", command.c_str(), message.c_str(), help->second);
    return kExitUsage;
  };

  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = kExitUsage;
  if (command == "status" || command == "sync" || command == "scan") {
    if (!rest.empty()) return commandUsage("takes no arguments");
    rc = command == "status" ? CommandStatus(options) : command == "sync" ? CommandSync(options) : CommandScan(options);
  } else if (command == "list") {
    std::optional<std::string> category;
    bool installed = false;
    std::string format = "text";
    for (std::size_t k = 0; k < rest.size(); ++k) {
      if (rest[k] == "--category" && k + 1 < rest.size()) {
        category = rest[++k];
      } else if (rest[k] == "--installed") {
        installed = true;
      } else if (rest[k] == "--format" && k + 1 < rest.size()) {
        format = rest[++k];
        if (format != "text" && format != "tsv" && format != "json") return commandUsage("unknown format " + format);
      } else {
        return commandUsage("unexpected " + rest[k]);
      }
    }
    rc = CommandList(options, category, installed, format);
  } else if (command == "install") {
    std::vector<std::string> ids;
    std::map<std::string, OptionAnswers> answers;
    for (std::size_t k = 0; k < rest.size(); ++k) {
      const std::string& a = rest[k];
      if (a == "--option" || a == "--file-option") {
        if (k + 1 >= rest.size()) return commandUsage(a + " needs a value");
        const std::string v = rest[++k];
        if (a == "--option") {
          // ID:GROUP=CHOICE
          const auto colon = v.find(':');
          const auto eq = v.find('=');
          if (colon == std::string::npos || eq == std::string::npos || eq < colon)
            return commandUsage("--option takes ID:GROUP=CHOICE, not " + v);
          const std::string id = v.substr(0, colon);
          auto group = Number(v.substr(colon + 1, eq - colon - 1));
          auto choice = Number(v.substr(eq + 1));
          if (!IsValidModId(id) || !group || !choice || *group < 1 || *group > 6 || *choice < 1)
            return commandUsage("--option takes ID:GROUP=CHOICE (GROUP 1-6, CHOICE from 1), not " + v);
          answers[id].lineChoices[*group] = *choice;
        } else {
          const auto eq = v.find('=');
          if (eq == std::string::npos) return commandUsage("--file-option takes ID=N, not " + v);
          const std::string id = v.substr(0, eq);
          auto n = Number(v.substr(eq + 1));
          if (!IsValidModId(id) || !n || *n < 1) return commandUsage("--file-option takes ID=N (N from 1), not " + v);
          answers[id].fileChoice = *n;
        }
      } else if (IsValidModId(a)) {
        ids.push_back(a);
      } else {
        return commandUsage("not a mod id: " + a);
      }
    }
    if (ids.empty()) return commandUsage("no mod id given");
    rc = CommandInstall(options, ids, answers);
  } else if (command == "remove") {
    if (rest.empty()) return commandUsage("no mod id given");
    for (const auto& a : rest)
      if (!IsValidModId(a)) return commandUsage("not a mod id: " + a);
    rc = CommandRemove(options, rest);
  } else if (command == "reset") {
    if (rest.size() != 1 || !IsValidModId(rest[0])) return commandUsage("takes one mod id");
    rc = CommandReset(options, rest[0]);
  }
  curl_global_cleanup();
  return rc;
}
