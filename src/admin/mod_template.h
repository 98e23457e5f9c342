// The mod template <id>.amt: what the upload pipeline wrote for a mod, so the
// mod can be loaded back into "Mods Management" and published again. Kept
// in DataDir\Admin\Templates\<id>.amt and on the server as <id>.amt.
//
// Exactly 15 lines, CR LF after each, in the ANSI code page without byte order
// mark (UTF-8 with a byte order mark when a line holds a character the code
// page cannot, such as a folder path in another script; LineList reads both):
//
//    0 mod name (after cleaning)        8 category (its text)
//    1 uploader                         9 "1" optional mod, "0" normal mod
//    2 developer ("unknow" if none)    10 local copy of picture 1
//    3 developer or source link        11 local copy of picture 2, or empty
//    4 video link                      12 local copy of picture 3, or empty
//    5 the mods / res_mods folder      13 "XvmWinON" or "XvmWinOFF"
//    6 the second folder, or empty     14 "notxvmcomp" or "xvmpcomp"
//    7 mod ID
//
// The paths (5, 6, 10 to 12) are absolute paths of the computer that
// published the mod. Pure functions; any thread.
#pragma once

#include <array>
#include <string>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

inline constexpr std::size_t kModTemplateLineCount = 15;

struct ModTemplate {
  std::string name, uploader, developer, link, video;
  std::string folder, dualFolder;
  std::string id, category;
  bool optional = false;
  std::array<std::string, 3> pictures;
  bool openXvm = false;           // "open xvm settings window (if the user install this mod)"
  bool notXvmCompatible = false;  // "This Mod is not compatible with XVM"

  bool operator==(const ModTemplate&) const = default;
};

LineList ModTemplateLines(const ModTemplate& t);

// Reads the lines back. Fewer than ten lines, or a line 9 that is neither "0"
// nor "1", is an error; missing lines 10 to 14 leave their fields empty / off.
Result<ModTemplate> ParseModTemplate(const LineList& lines);

}  // namespace pallax
