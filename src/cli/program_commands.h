// pallax-cli changelog: the program's own release history, or with --server
// the server's change log (fetched as the start-up does; the copy of an
// earlier run when the server has none). The console never starts the
// updater or the miner installer: there is no command for either.
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

extern const char* const kChangelogSynopsis;
extern const char* const kChangelogSummary;
extern const char* const kChangelogHelp;

int ParseAndRunChangelog(const GlobalOptions& options, const std::vector<std::string>& args,
                         const CommandUsage& usage);

}  // namespace pallax::cli
