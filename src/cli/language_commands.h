// pallax-cli language list | download | use NAME: the Language tab of the
// settings window without windows. pallax-cli itself never applies a
// language: its own texts stay English.
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

// The usage line, the summary and the help text of "language".
extern const char* const kLanguageSynopsis;
extern const char* const kLanguageSummary;
extern const char* const kLanguageHelp;

int ParseAndRunLanguage(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage);

}  // namespace pallax::cli
