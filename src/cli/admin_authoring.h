// pallax-cli admin xvm-option and pallax-cli admin language: the admin
// window's "XVM Options" (with the category window) and "Language" pages
// without windows (admin/xvm_option_authoring.h, admin/language_publishing.h),
// behind the admin gate. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "cli/command_table.h"

namespace pallax::cli {

// The help lines of both sub-commands, a string literal that "admin --help"
// joins into its text.
#define PALLAX_ADMIN_AUTHORING_HELP                                                        \
  "  xvm-option    the XVM option files, as \"XVM Options\" does (CATEGORY 1 to 6):\n"     \
  "                  list CATEGORY            the options of the category's file\n"        \
  "                  add CATEGORY --name N --file F --search TEXT --value LABEL=LINE...\n" \
  "                      [--config SET] [--picture FILE] [--picture FILE]\n"               \
  "                                           appends an option (34 lines); its\n"         \
  "                                           pictures (*.jpg) are uploaded first\n"       \
  "                  delete CATEGORY NAME     removes the last option of that name\n"      \
  "                  delete-all               deletes every option file (asks; --yes)\n"   \
  "                  categories [--set NAME]...  shows or writes xvmcat.txt (six\n"        \
  "                                           empty lines added below six names)\n"        \
  "                The checks of the window apply; the option file is written only\n"      \
  "                while the server still holds what was read.\n"                          \
  "  language      the languages on the server, as \"Language\" does:\n"                   \
  "                  list                     the names of Langcat.txt\n"                  \
  "                  upload NAME FILE         FILE as NAME.lang; a new NAME is added to\n" \
  "                                           Langcat.txt. Text beyond the code page is\n" \
  "                                           written as UTF-8 with a byte order mark\n"   \
  "                  delete NAME              removes NAME from Langcat.txt and deletes\n" \
  "                                           NAME.lang\n"                                 \
  "                  template OUTPUT          writes a template of the texts in force\n"   \
  "                                           (the Language of Settings.txt) to OUTPUT\n"

// args: what follows "xvm-option" / "language".
int ParseAndRunAdminXvmOption(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                              const CommandUsage& usage);
int ParseAndRunAdminLanguage(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                             const CommandUsage& usage);

}  // namespace pallax::cli
