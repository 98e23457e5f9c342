// The second half of the start-up: the server settings fetch thread
// GetNewSettingfromServer and ApplyServerSettings, which it hands over to on
// the user-interface thread.
#pragma once

#include <string>

#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

// The chat page of the built-in server: build settings PALLAX_CHAT_PAGE on
// port PALLAX_CHAT_PORT of its host ("/Chat.htm" on 8642 by default).
std::string BuiltinChatPage();

// GetNewSettingfromServer's error when the server folder holds no
// Setting_Server.txt: a folder that was never set up (or the wrong folder).
inline constexpr int kServerNotSetUp = 195;
// What to tell about it: the folder is not set up, and how to set it up.
std::string ServerNotSetUpText(const std::string& serverDir);

// Thread body: downloads "Setting_Server.txt" into DataDir over the main
// connection, then on the user-interface thread (host.RunOnUiThread, waiting)
// loads it into ServerSettings and compares its line 1 with the main window
// title. When they differ the program update prompt runs
// (host.OfferProgramUpdate); when they are equal, or the update is declined,
// ApplyServerSettings runs. Any failure ends the thread without a message; the
// result says what stopped it (kServerNotSetUp for a missing file).
Status GetNewSettingfromServer(AppContext& ctx, CatalogueHost& host);

// What the windows show when the start-up stops after the settings fetch
// (GetNewSettingfromServer or ApplyServerSettings failed): the log line
// "ERROR: Setting_Server.txt: " + the reason, the same text in the database
// status label, and an error box. Any thread.
inline constexpr Rgb kFailedColour{252, 190, 190};
void ReportServerSettingsFailure(AppContext& ctx, CatalogueHost& host, const Error& error);

// Applies ServerSettings to the windows (categories, title, status bar, chat
// entry), makes the XVM configuration backup, loads the server change log,
// disables Start, Install and the configuration commands, arms Timer2 and
// starts the consistency scan (or the picture pre-download, which starts it).
// User-interface thread. Fails, leaving the remaining steps undone, when the
// local category list is missing, a needed line is missing or the column
// count is not a number. With ahead, the server files it shows were
// downloaded already (FetchServerSettingsFiles) and only their outcome counts.
struct ServerSettingsFiles;
Status ApplyServerSettings(AppContext& ctx, CatalogueHost& host, const ServerSettingsFiles* ahead = nullptr);

// The server files ApplyServerSettings shows, downloaded ahead on the thread
// that fetched the settings, so that the user-interface thread does not wait
// for the server: the category lists and the server change log.
struct ServerSettingsFiles {
  CategoryDownloads categories;
  Status changeLog;  // asking for "ServerLog.log" and downloading it when the server has it
};
// Any thread: it touches neither the shared state nor the windows.
ServerSettingsFiles FetchServerSettingsFiles(AppContext& ctx);

}  // namespace pallax
