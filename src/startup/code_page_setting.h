// The code page setting: which ANSI code page text files without byte order
// mark are read and written in.
//
// Without a setting the code page follows the locale's language, as Windows
// chooses it (core/encoding.h). A setting overrides it for a server whose
// files use another code page. It lives in its own small file in the data
// folder, CodePage.txt, one line with the number (1250 to 1258), so that
// Settings.txt keeps its fixed layouts and is read in the chosen code page
// from the start; a missing file, an empty line or "auto" means the locale.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"

namespace pallax {

struct AppContext;

inline constexpr const char* kCodePageFileName = "CodePage.txt";

// The setting of the data folder; none when the locale decides (also for a
// file that names no known code page).
std::optional<int> ReadCodePageSetting(const std::filesystem::path& dataDir);
// Stores the setting; none removes the file (the locale decides again).
// An unknown code page is refused.
Status WriteCodePageSetting(const std::filesystem::path& dataDir, std::optional<int> codePage);
// The code page a setting gives: itself, or the locale's.
int EffectiveCodePage(std::optional<int> setting);
// Reads the data folder's setting and makes its code page the process's.
// Returns the code page now in use.
int ApplyCodePageSetting(const std::filesystem::path& dataDir);
// Stores the setting of ctx's data folder, takes its code page for the run and
// writes SettingsLines (when they are in the code page) to SettingsPath again,
// so that the settings read the same in the new code page.
Status ChangeCodePageSetting(AppContext& ctx, std::optional<int> codePage);

}  // namespace pallax
