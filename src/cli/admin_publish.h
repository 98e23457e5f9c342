// pallax-cli admin publish: the upload pipeline of "Mods Management" without
// the window (admin/mod_publish.h), behind the admin gate.
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

// args: what follows "publish".
int ParseAndRunAdminPublish(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                            const CommandUsage& usage);

}  // namespace pallax::cli
