// Deleting a published mod ("Delete this Mod" of "Mods Management" and
// `pallax-cli admin delete ID`).
//
// The mod list is downloaded fresh and exactly the lines whose ID field is
// the ID are removed; the list is written back through the safe server write
// (remote/server_write.h), so lines other admins added meanwhile stay and the
// other lines keep their bytes. An ID that no line names deletes nothing and
// is reported as not found (a mod being published right now has its files
// on the server before its line: they are not touched). After the list: the
// admin's multi-use history Admin\MultiUse\<id>.inf, then the server's
// <id>-0.jpg, <id>-1.jpg, <id>-2.jpg, <id>.zip, <id>.opt, <id>.opt2 that are
// present, then the change log entry. The mod's description record <id>.inf
// and template <id>.amt stay on the server, and the local template, option
// files and pictures stay, so the mod can be loaded and published again.
//
// A server that refuses to delete (DELE forbidden) keeps files: the mod is
// unlisted all the same, the change log entry is written, and the report
// names every file that stayed and why (kModDeleteLeftovers). Once the mod is
// unlisted, DeleteModLeftovers deletes the files of the ID that are still
// there, with what safe writes of them left (".pallax-old-..." copies).
//
// Threads: DeleteMod runs on the calling thread (a worker in the window) and
// connects the main connection when needed. PressDeleteMod is the window's
// button: the question (No is the default answer) on the calling thread, then
// DeleteMod on a worker with the admin window disabled.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/server_change_log.h"
#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

class AdminHost;

inline constexpr const char* kDeletedText = "OK, Deleted";

enum ModDeleteErrorCode {
  kModDeleteNotFound = 150,  // no line of the mod list has the ID: nothing was deleted
  kModDeleteBadId,           // the ID is not a decimal number
  kModDeleteFailed,          // a server step failed (steps before it stay done)
  kModDeleteLeftovers,       // the server refused to delete some files: they stayed (keptFiles)
  kModDeleteListed,          // DeleteModLeftovers: the ID is listed (a live mod): nothing was deleted
};

// A mod ID as a file name may use it: one to eighteen decimal digits.
bool IsDecimalModId(std::string_view id);

struct DeleteRequest {
  std::string id;
  // The change log entry: nullopt or Remove with an empty text writes
  // "Removed: <name> [<category>]" from the removed line; None writes nothing.
  std::optional<ServerLogKind> logKind;
  std::string logText;
  std::string date;  // the log's day; empty: today
};

struct DeleteReport {
  Status status;
  std::string step;                       // where it stopped (or the last step)
  std::string name, category;             // from the removed line
  std::vector<std::string> removedLines;  // from the mod list
  std::vector<std::string> deletedFiles;  // on the server
  std::vector<std::string> keptFiles;     // present, but the server refused to delete them
  std::string keptReason;                 // the server's answer to the first refused deletion
  std::vector<std::string> logLines;      // appended to ServerLog.log
  LineList serverModList;                 // as the server holds it afterwards
};

// The question asked before a deletion.
std::string DeleteQuestion(const std::string& id, const std::string& name);
// The message for a report: kDeletedText, or why nothing / not everything was deleted.
std::string DeleteOutcomeText(const DeleteReport& report);

// Label9 follows the change log steps ("Step 14b", "Step 14c") through host.
DeleteReport DeleteMod(AppContext& ctx, AdminHost& host, const DeleteRequest& request);

// The files of an unlisted ID (see above): refused with kModDeleteListed
// while the mod list names the ID; kModDeleteLeftovers when some stay.
DeleteReport DeleteModLeftovers(AppContext& ctx, const std::string& id);

// "Delete this Mod": asks (nothing happens on No), then DeleteMod on a worker
// with the admin window disabled, the outcome's message, AdminHost::ModDeleted
// with the report, AdminWorkFinished.
void PressDeleteMod(AppContext& ctx, AdminHost& host, DeleteRequest request, const std::string& shownName);

}  // namespace pallax
