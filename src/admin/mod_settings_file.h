// The shared game settings file modsettings.dat on the "SERVER Settings" page:
// upload (replace), delete and the status line. The file is opaque: the
// install run copies it into each user's game settings folder. An upload goes
// through the safe server write (remote/server_write.h) as a whole file, so a
// user never downloads half of it.
//
// The "press" forms run on the user-interface thread and do their server
// work on a worker with the admin window disabled; each ends with a fresh
// status line, also after a cancelled dialog or a failure (which is shown).
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

class AdminHost;

inline constexpr const char* kModSettingsFile = "modsettings.dat";

// "STATUS: modsetting.dat exists on Server - <time>" or
// "STATUS: modsetting.dat NOT FOUND ! - <time>".
std::string ModSettingsStatusText(bool present, const std::string& time);
// The local time as the status line shows it (hours:minutes:seconds).
std::string StatusTimeNow();

// The status line for the file on the server (the connection must be connected).
std::string ModSettingsStatus(FtpConnection& conn);
// Writes localFile as modsettings.dat (whole-file safe write).
Status UploadModSettings(FtpConnection& conn, const std::filesystem::path& localFile);
// Deletes modsettings.dat; fails when the server has none.
Status DeleteModSettings(FtpConnection& conn);

// "Upload / Replace" (Button16): the open dialog starts in the Wargaming.net
// folder of the user's game settings; a chosen file is uploaded; the status
// is refreshed in any case.
void PressUploadModSettings(AppContext& ctx, AdminHost& host, const std::filesystem::path& gameDir);
// "Delete" (Button17), then the status.
void PressDeleteModSettings(AppContext& ctx, AdminHost& host);
// A click on Label16.
void PressRefreshModSettingsStatus(AppContext& ctx, AdminHost& host);

}  // namespace pallax
