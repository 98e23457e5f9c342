// pallax-cli admin SUBCOMMAND: the admin window's server work without windows.
// Every sub-command runs the admin gate first, as the program does at start-up:
// the marker file admin_PX2.txt in the data folder with the build's marker
// word, then the server's admin password, read on the terminal or, with
// --password-stdin, from standard input (never from the command line).
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

// The usage line, the summary and the help text of "admin".
extern const char* const kAdminSynopsis;
extern const char* const kAdminSummary;
extern const char* const kAdminHelp;

int ParseAndRunAdmin(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);

}  // namespace pallax::cli
