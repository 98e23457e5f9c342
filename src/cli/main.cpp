// pallax-cli: the operations of Pallax without windows. The commands and
// their help texts are in cli/command_table.cpp.
#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/console_front_end.h"

using namespace pallax;
using namespace pallax::cli;

namespace {

int Usage(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "pallax-cli: %s\n", message.c_str());
  std::fputs(UsageText().c_str(), stderr);
  return kExitUsage;
}

// The options before the command. Leaves `next` at the command's name; an
// exit code when the run ends here (--help, or a usage error).
std::optional<int> ParseGlobalOptions(const std::vector<std::string>& args, GlobalOptions& options,
                                      std::size_t& next) {
  for (; next < args.size(); ++next) {
    const std::string& a = args[next];
    if (a == "--data-dir" || a == "--profile") {
      if (next + 1 >= args.size()) return Usage(a + " needs a value");
      (a == "--data-dir" ? options.dataDir : options.profile) = std::filesystem::path(args[++next]);
      if (a == "--profile") {
        if (auto refused = NotARegularFile(*options.profile)) return Usage("--profile: " + *refused);
      }
    } else if (a == "--yes") {
      options.answer = Answer::Yes;
    } else if (a == "--no") {
      options.answer = Answer::No;
    } else if (a == "-h" || a == "--help") {
      std::fputs(UsageText().c_str(), stdout);
      return kExitOk;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      return std::nullopt;
    }
  }
  return Usage("no command given");
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  GlobalOptions options;
  std::size_t next = 0;
  if (auto ended = ParseGlobalOptions(args, options, next)) return *ended;

  const std::string name = args[next++];
  const std::vector<std::string> commandArgs(args.begin() + static_cast<long>(next), args.end());
  const CommandEntry* command = FindCommand(name);
  if (command == nullptr) return Usage("unknown command " + name);
  if (AsksForHelp(commandArgs)) {
    std::fputs(command->help, stdout);
    return kExitOk;
  }
  const CommandUsage usage = [command](const std::string& message) {
    std::fprintf(stderr, "pallax-cli %s: %s\n%s", command->name, message.c_str(), command->help);
    return static_cast<int>(kExitUsage);
  };

  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = kExitFailed;
  // The operations report errors as values; anything thrown past them (out
  // of memory, a library's exception) still ends with a message and exit 1.
  try {
    rc = command->parseAndRun(options, commandArgs, usage);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "pallax-cli %s: stopped by an unexpected error: %s\n", command->name,
                 ConsoleText(e.what()).c_str());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "pallax-cli %s: stopped by an unexpected error\n", command->name);
  }
  curl_global_cleanup();
  return rc;
}
