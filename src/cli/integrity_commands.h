// pallax-cli verify | repair | conflicts: the installed mods' files against
// their packages, putting them back, and files that several mods write.
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

extern const char* const kVerifySynopsis;
extern const char* const kVerifySummary;
extern const char* const kVerifyHelp;
extern const char* const kRepairSynopsis;
extern const char* const kRepairSummary;
extern const char* const kRepairHelp;
extern const char* const kConflictsSynopsis;
extern const char* const kConflictsSummary;
extern const char* const kConflictsHelp;

int ParseAndRunVerify(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);
int ParseAndRunRepair(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);
int ParseAndRunConflicts(const GlobalOptions& options, const std::vector<std::string>& args,
                         const CommandUsage& usage);

}  // namespace pallax::cli
