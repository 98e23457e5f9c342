// Reading and writing the game's XVM configuration files for one option
// record: which value is in force, and the edit a chosen value makes.
//
// The file a record names comes from the server: it is joined under the
// config set folder (XvmConfigDir) with the case-insensitive root-checked
// helper, so an absolute path, "..", a drive or a link leading out of the
// folder is refused, and it must be a regular file (or a link to one inside
// the folder). A file is written only when its bytes change, through a
// temporary file and a rename onto the file the path resolves to; a refused
// or failed edit leaves it as it was. Any thread; no window involved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "xvm/xc_file.h"
#include "xvm/xvm_record.h"

namespace pallax {

namespace fs = std::filesystem;

// The game's XVM configuration folder, in data notation, and the config set
// the settings window edits.
inline constexpr const char* kXvmConfigsFolder = "res_mods\\configs\\xvm";
inline constexpr const char* kXvmDefaultConfigSet = "default";
// Present in the config set folder when XVM is installed.
inline constexpr const char* kXvmCarouselFile = "carousel.xc";

enum XvmEditErrorCode { kXvmNotAFile = 100 };

// XvmConfigDir: gameDir\res_mods\configs\xvm\<configSet>, each name matched
// without regard to case when the exact spelling is missing.
Result<fs::path> XvmConfigDir(const fs::path& gameDir, const std::string& configSet = kXvmDefaultConfigSet);

// True when configDir holds carousel.xc (any letter case).
bool XvmInstalledIn(const fs::path& configDir);

// The configuration file a record names, checked: refused paths carry the
// path helper's error, something that exists and is no regular file gives
// kXvmNotAFile. A missing file is not an error here (reading it is).
Result<fs::path> XvmConfigFile(const fs::path& configDir, const std::string& rel);

// The value of the record that the file has in force; nullopt when the file
// cannot be read, its controlled line matches no choice, or the record's
// path is refused.
std::optional<int> ReadXvmValue(const fs::path& configDir, const XvmOptionRecord& record);

struct XvmEdit {
  fs::path file;        // the configuration file (as joined)
  bool written = false;  // false: its bytes did not change
};

// Apply option: reads the record's file; when value is 1 or 2 and the second
// search text selects a line, that line becomes the value's second
// replacement; then, when the search text selects a line, it becomes the
// value's replacement line (without a value only the file is read). Writes
// the file when its bytes changed. Errors: the refused path, the read error,
// or the lossy text (kXcLossyText); nothing is written then.
Result<XvmEdit> ApplyXvmValue(const fs::path& configDir, const XvmOptionRecord& record, std::optional<int> value);

}  // namespace pallax
