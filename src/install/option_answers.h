// The player's earlier option answers, read back from where the options step
// put them: the chosen line-option texts stand in the package's configuration
// file, the chosen file option's file stands in the package and its path in
// the file list record. Answers given in the options dialog and through the
// console's --option arrive there alike, so a reopened dialog can preselect
// them without a store of its own. Nothing here writes.
#pragma once

#include <filesystem>

#include "catalogue/mirror.h"
#include "core/line_list.h"
#include "install/mod_options.h"

namespace pallax {

// For each shown group of opt: the listed choice whose replacement text is
// the configuration line the group replaces (the first such choice), or -1
// when that line matches none of them.
OptionChoices EarlierLineChoices(const LineOptionFile& opt, const LineList& config);

// The listed file option now in place in the package, or -1: in mode
// "DIFFERENT" the first option whose path the file list record lists and the
// package holds; in mode "SAME" the first option whose file (in the folder
// Files\OPT2) has the bytes of the file at the default option's path.
int EarlierFileChoice(const fs::path& dataDir, const ModPaths& paths, const FileOptionFile& opt2);

}  // namespace pallax
