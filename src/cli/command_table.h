// The table of pallax-cli's commands: for each its name, the lines the usage
// text shows, its --help text, and the function that parses its arguments and
// runs it. The usage text and every --help come from this table, so a new
// command is one entry in command_table.cpp. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace pallax::cli {

// Prints "pallax-cli <command>: <message>" and the command's help to standard
// error; returns kExitUsage.
using CommandUsage = std::function<int(const std::string& message)>;

struct CommandEntry {
  const char* name;
  const char* synopsis;  // arguments after the name, as the usage text shows them ("" for none)
  const char* summary;   // what it does, in the usage text's command list
  const char* help;      // the text of "COMMAND --help"
  // Parses the arguments after the command's name and runs it; a usage error
  // returns usage(message) before anything runs.
  int (*parseAndRun)(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);
};

// Every command, in the order the usage text lists them.
const std::vector<CommandEntry>& Commands();
// The entry with this name; nullptr when there is none.
const CommandEntry* FindCommand(const std::string& name);
// The program's usage text (options, the command list, exit codes).
std::string UsageText();

}  // namespace pallax::cli
