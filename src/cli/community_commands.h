// pallax-cli report: the support window's "Send Support.log now" without
// windows. The report is printed in full with the question of who can read it
// before anything is sent; --yes, --no or a terminal answers (No by default).
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

// The usage line, the summary and the help text of "report".
extern const char* const kReportSynopsis;
extern const char* const kReportSummary;
extern const char* const kReportHelp;

int ParseAndRunReport(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);

// pallax-cli vote: the feedback vote ("Say it") without its window.
extern const char* const kVoteSynopsis;
extern const char* const kVoteSummary;
extern const char* const kVoteHelp;

int ParseAndRunVote(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);

}  // namespace pallax::cli
