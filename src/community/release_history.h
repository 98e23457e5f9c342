// The program's own release history, shown by the window TChangeLog and by
// "pallax-cli changelog". Newest release first; each release starts with
// "Version <number> [<date>]" and has groups "Add:", "Change:" and "Fix:"
// whose items start with "- ".
#pragma once

#include "core/line_list.h"

namespace pallax {

LineList ProgramReleaseHistory();

}  // namespace pallax
