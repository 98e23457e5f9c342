// pallax-cli admin message / map / donors / server-log / reports / votes:
// the admin window's "Server Message", "Picture ZIP", "Chat / Donation /
// Server Log" and "Voting" pages without the window, behind the admin gate.
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

// args: what follows "message", "map", "reports" or "votes".
int ParseAndRunAdminMessage(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                            const CommandUsage& usage);
// Donation.txt or ServerLog.log (file): shown, or "--set FILE".
int ParseAndRunAdminServerText(const GlobalOptions& options, bool passwordStdin, const std::string& file,
                               const std::vector<std::string>& args, const CommandUsage& usage);
int ParseAndRunAdminMap(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                        const CommandUsage& usage);
int ParseAndRunAdminReports(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                            const CommandUsage& usage);
int ParseAndRunAdminVotes(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                          const CommandUsage& usage);

}  // namespace pallax::cli
