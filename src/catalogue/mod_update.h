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
  std::function<Status(AppContext&, const Folders&, const std::string& id)> resetInGame;  // ResetModInGame
  // RemoveModFromMirror; with a DeferredRemoval the update's own thread does not wait for the deletions.
  std::function<Status(AppContext&, const Folders&, const std::string& id, DeferredRemoval*)> removeFromMirror;
};

// The log lines when the downloaded server list is no catalogue: the update
// stops there and removes nothing. A list whose last line has no line end
// (a transfer cut off inside a line) is never used; one without a mod line
// (an error page, blank lines) or without any line (an empty file counts as
// no list) is not used while the local list has mods.
inline constexpr const char* kServerListCut =
    "ERROR: Modlist_Server.txt ends inside a line (a cut-off transfer?): the update stopped and removed nothing";
inline constexpr const char* kServerListBroken =
    "ERROR: Modlist_Server.txt holds no mod line: the update stopped and removed nothing";
inline constexpr const char* kServerListEmpty =
    "ERROR: Modlist_Server.txt is empty (as good as missing): the update stopped and removed nothing";

// kUpdateStopped: the update ended early because the program is closing
// (AppContext::RequestStop).
enum ModUpdateErrorCode { kUpdateStopped = 1 };

// Runs the whole update on the calling thread. Ok when it reached its end
// (label "Database is up to date ...", buttons enabled); an error when it
// stopped early (connection failed, a server list that is no catalogue, local
// list not writable): the label and the disabled buttons then stay as they
// are. A mod that could not be refreshed or pre-downloaded is logged with
// the reason, reported through host.ModUpdateFailed, and the update goes on.
// A refresh changes nothing of the old version until the new one is fetched,
// checked and unpacked; it then switches the two in the mirror and the game
// (catalogue/mod_switch.h), and a failed switch puts the old one back. A mod
// that keeps its old version keeps its old line in the local list, so the
// next update tries again.
Status ModUpdate(AppContext& ctx, CatalogueHost& host, const ModRemoval& removal);

// Timer2 fired: adds "INFO: Mod update Start" and starts ModUpdate through
// host.StartWorker("ModUpdate", ...).
void OnDatabaseUpdateTimer(AppContext& ctx, CatalogueHost& host, ModRemoval removal);

}  // namespace pallax
