// "pallax-cli xvm list" and "pallax-cli xvm set": the XVM settings editor
// without its window, on a context the command session set up (profile,
// settings, game folder). Main thread only.
#pragma once

#include <vector>

#include "cli/commands.h"
#include "cli/console_front_end.h"
#include "session/app_context.h"

namespace pallax::cli {

// Fetches the XVM options and prints every category, option and choice,
// numbered from 1 as the settings window shows them, with "*" before the
// choice in force. Writes nothing.
int RunXvmList(AppContext& ctx, ConsoleFrontEnd& fe);

// Fetches the XVM options, checks that every setting names a shown category,
// option and choice (kExitUsage, nothing written, when one does not), writes
// the choices into the configuration files and refreshes the XVM backup as
// closing the settings window does. kExitFailed when an edit or the backup
// failed.
int RunXvmSet(AppContext& ctx, ConsoleFrontEnd& fe, const std::vector<XvmSetting>& settings);

}  // namespace pallax::cli
