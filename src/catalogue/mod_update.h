// The database update (thread ModUpdate): brings the local mirror in step with
// the server once per run.
//
// Phase 1 compares every local mod list line with the server lines of the
// same id and refreshes changed mods; phase 2 removes the mods that are not
// kept; phase 3 adopts the server list as the local list; SearchNewMods
// optionally pre-downloads the normal mods missing from the mirror, reports
// "Database is up to date" and enables what the start-up disabled.
//
// The update uses only the database connection (ConnectSecondary, marker 3).
// Window changes go through the host; the shared lists are read and replaced
// inside host.RunOnUiThread.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

class DeferredRemoval;

// How the update takes a mod out of the game and out of the mirror. The
// install library provides the real steps (ModResetSteps in install/mod_reset.h).
// Both work in the folders the update took at its start.
struct ModRemoval {
  std::function<Status(AppContext&, const Folders&, const std::string& id)> resetInGame;       // ResetModInGame
  // RemoveModFromMirror; with a DeferredRemoval the update's own thread does not wait for the deletions.
  std::function<Status(AppContext&, const Folders&, const std::string& id, DeferredRemoval*)> removeFromMirror;
};

// The log line when the downloaded server list holds lines but no mod line
// while the local list has mods (an error page instead of the list): the
// update stops there and removes nothing.
inline constexpr const char* kServerListBroken =
    "ERROR: Modlist_Server.txt holds no mod line: the update stopped and removed nothing";

// kUpdateStopped: the update ended early because the program is closing
// (AppContext::RequestStop).
enum ModUpdateErrorCode { kUpdateStopped = 1 };

// Runs the whole update on the calling thread. Ok when it reached its end
// (label "Database is up to date ...", buttons enabled); an error when it
// stopped early (connection failed, a server list without a mod line, local
// list not writable): the label and the disabled buttons then stay as they
// are. A mod that could not be refreshed or pre-downloaded is logged with
// the reason, reported through host.ModUpdateFailed, and the update goes on.
Status ModUpdate(AppContext& ctx, CatalogueHost& host, const ModRemoval& removal);

// Timer2 fired: adds "INFO: Mod update Start" and starts ModUpdate through
// host.StartWorker("ModUpdate", ...).
void OnDatabaseUpdateTimer(AppContext& ctx, CatalogueHost& host, ModRemoval removal);

}  // namespace pallax
