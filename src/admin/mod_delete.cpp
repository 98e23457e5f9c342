/*
 * Removes a published mod from the server's list, then its files, and reports how far that got.
 * DeleteMod fills one DeleteReport step by step, and a failure returns it with everything gathered
 * so far. DeleteModLeftovers shares the file deletion but first makes sure that the list does not
 * name the ID. PressDeleteMod wraps DeleteMod for the window: question, worker, message, then the
 * notices to the host. The list has to change before any file goes, so that users' programs are
 * not pointed at files that are missing.
 */
#include "admin/mod_delete.h"

#include <system_error>

#include "admin/admin_host.h"
#include "admin/mod_publish.h"
#include "admin/multi_use.h"
#include "catalogue/fields.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

// IDs become parts of file names, so a sign, blank, dot or slash is refused, and so is an empty
// ID. IDs are compared as text elsewhere: "007" passes here but does not match a listed "7".
bool IsDecimalModId(std::string_view id) {
  return !id.empty() && id.size() <= 18 && id.find_first_not_of("0123456789") == std::string_view::npos;
}

namespace {

// The server files of a mod that a deletion removes.
std::vector<std::string> ModFileNames(const std::string& id) {
  return {ModPictureName(id, 0), ModPictureName(id, 1), ModPictureName(id, 2),
          ModArchiveName(id),    id + ".opt",           id + ".opt2"};
}

// Deletes those of the mod's files (and `more`) that are present. A deletion
// the server refuses while it still answers keeps the file (keptFiles); a
// connection that broke stops with an error.
Status DeleteFilesOf(FtpConnection& conn, const std::string& id, const std::vector<std::string>& more,
                     DeleteReport& report) {
  std::vector<std::string> names = ModFileNames(id);
  names.insert(names.end(), more.begin(), more.end());
  for (const std::string& name : names) {
    // Set before the server is asked, so that an error names the file at which the deletion
    // stopped.
    report.step = name;
    auto present = ServerFilePresent(conn, name);
    if (!present.ok()) return MakeError(name + ": " + present.error().message);
    if (!*present) continue;
    Status s = DeleteFile(conn, name);
    if (s.ok()) {
      report.deletedFiles.push_back(name);
      continue;
    }
    // A failed delete has three possible causes, told apart by asking again: no answer means the
    // connection broke, an absent file means the goal is reached, and a present file means the
    // server refused. When there is no answer, the error of the delete itself is reported, not
    // that of the second query.
    auto still = ServerFilePresent(conn, name);
    if (!still.ok()) return MakeError(name + ": " + s.error().message);
    if (!*still) {  // gone all the same
      report.deletedFiles.push_back(name);
      continue;
    }
    // A refusal does not end the loop, so the remaining files are still tried. Only the first
    // reason is kept, for the one message that covers all kept files.
    report.keptFiles.push_back(name);
    if (report.keptReason.empty()) report.keptReason = s.error().message;
  }
  return {};
}

// Joins the kept names, such as "12.zip, 12.opt", into one message. The flag unlisted is true
// after DeleteMod, which has just taken the mod off the list, and false after DeleteModLeftovers,
// where it was not listed to begin with.
std::string KeptFilesText(const std::string& id, const DeleteReport& report, bool unlisted) {
  std::string names;
  for (const auto& n : report.keptFiles) names += (names.empty() ? "" : ", ") + n;
  return std::string(unlisted ? "The mod is no longer listed, but the" : "The") + " server refused to delete " + names +
         " (" + report.keptReason +
         "). They stay on the server; users' programs no longer use them. Delete them with \"pallax-cli admin "
         "delete " +
         id + " --leftovers\" once the server allows deletions, or with an FTP program.";
}

}  // namespace

std::string DeleteQuestion(const std::string& id, const std::string& name) {
  return "Delete the mod " + (name.empty() ? std::string() : "\"" + name + "\" ") + "with ID " + id +
         " from the server? Users' programs remove it from the game at their next start.";
}

// Codes whose message is complete in itself are shown as they are. Any other failure gets the step
// at which it stopped, and removedLines decides whether the text adds that the mod is no longer
// listed.
std::string DeleteOutcomeText(const DeleteReport& report) {
  if (report.status.ok()) return kDeletedText;
  const auto& e = report.status.error();
  if (e.code == kModDeleteNotFound || e.code == kModDeleteBadId) return e.message;
  if (e.code == kModDeleteLeftovers || e.code == kModDeleteListed) return e.message;
  std::string text = "Deleting stopped at " + report.step + ": " + e.message;
  if (!report.removedLines.empty())
    text += "\n\nThe mod is no longer listed; files not yet deleted stay on the server.";
  return text;
}

DeleteReport DeleteMod(AppContext& ctx, AdminHost& host, const DeleteRequest& request) {
  DeleteReport report;
  const std::string& id = request.id;
  // Returns a copy of the report as it stands, so the step and the results gathered before the
  // failure reach the caller.
  auto fail = [&](const std::string& message, int code) {
    report.status = MakeError(message, code);
    return report;
  };
  report.step = "the ID";
  if (id.empty()) return fail("No ID", kModDeleteBadId);
  if (!IsDecimalModId(id)) return fail("\"" + id + "\" is not a mod ID (a decimal number).", kModDeleteBadId);

  report.step = "the connection";
  if (!ConnectServer(ctx)) return fail("Connection Error: the server cannot be reached.", kModDeleteFailed);
  FtpConnection& conn = ctx.mainConn;
  const fs::path& dataDir = ctx.state.DataDir;

  // 1. Exactly the lines of this ID leave the freshly read list.
  report.step = kServerModListFile;
  // A missing list is an error here rather than an empty start, since without a list no line can
  // be found to remove.
  auto changed = ChangeServerFile(conn, kServerModListFile, dataDir / kServerModListFile, IfMissing::Fail,
                                  [&](LineList& list) -> Status {
                                    // Each run of the callback starts over, so a repeat on a newly
                                    // read list does not report the same line twice.
                                    report.removedLines.clear();
                                    std::vector<std::string> kept;
                                    for (const auto& line : list.lines()) {
                                      const auto fields = SplitFields(line);
                                      // The ID must equal the whole second field: deleting "12"
                                      // leaves "123" alone. Lines with fewer than two fields never
                                      // match and are kept as they are.
                                      if (fields.size() >= 2 && fields[1] == id) {
                                        report.removedLines.push_back(line);
                                        // With several lines of the same ID, all are removed, and
                                        // the last one supplies the name and category for the
                                        // change log.
                                        report.name = fields[0];
                                        report.category = fields.size() > 2 ? fields[2] : std::string();
                                      } else {
                                        kept.push_back(line);
                                      }
                                    }
                                    // Returning an error from the callback gives up the change,
                                    // and DeleteMod then stops before it touches any file.
                                    if (report.removedLines.empty()) {
                                      return MakeError("ID " + id +
                                                           " is not in the server's mod list: nothing was "
                                                           "deleted.",
                                                       kModDeleteNotFound);
                                    }
                                    list.lines() = std::move(kept);
                                    return {};
                                  });
  if (!changed.ok()) {
    // Another admin kept changing the list: it still names the mod.
    if (changed.error().code == kServerWriteChanged) report.removedLines.clear();
    // Keeps its own code, because PressDeleteMod shows "not found" as information and not as an
    // error.
    if (changed.error().code == kModDeleteNotFound) return fail(changed.error().message, kModDeleteNotFound);
    return fail(changed.error().message, kModDeleteFailed);
  }
  report.serverModList = changed->lines;

  // 2. The admin's history of the mod's files.
  std::error_code ec;
  // A mod without a history file is normal, and the result in ec is ignored so that local cleanup
  // cannot stop the deletion.
  fs::remove(MultiUseHistoryPath(dataDir, id), ec);

  // 3. The mod's files that are present.
  if (Status s = DeleteFilesOf(conn, id, {}, report); !s.ok()) return fail(s.error().message, kModDeleteFailed);

  // 4. The change log.
  const ServerLogKind kind = request.logKind.value_or(ServerLogKind::Remove);
  if (kind != ServerLogKind::None) {
    std::string entry = request.logText;
    if (entry.empty()) entry = ServerLogEntryText(ServerLogKind::Remove, report.name, report.category);
    report.step = "Step 14b";
    host.SetPublishStep(report.step);
    const std::string date = request.date.empty() ? UploadDateTime().first : request.date;
    auto added = AddServerLogEntry(conn, dataDir / kServerChangeLogFile, date, entry);
    if (!added.ok()) return fail(std::string(kServerChangeLogFile) + ": " + added.error().message, kModDeleteFailed);
    report.logLines = *added;
    report.step = "Step 14c";
    host.SetPublishStep(report.step);
  }
  // Set last, so refused files do not prevent the log entry. The status is then an error although
  // all steps ran.
  if (!report.keptFiles.empty()) report.status = MakeError(KeptFilesText(id, report, true), kModDeleteLeftovers);
  return report;
}

DeleteReport DeleteModLeftovers(AppContext& ctx, const std::string& id) {
  DeleteReport report;
  auto fail = [&](const std::string& message, int code) {
    report.status = MakeError(message, code);
    return report;
  };
  report.step = "the ID";
  if (!IsDecimalModId(id)) return fail("\"" + id + "\" is not a mod ID (a decimal number).", kModDeleteBadId);
  report.step = "the connection";
  if (!ConnectServer(ctx)) return fail("Connection Error: the server cannot be reached.", kModDeleteFailed);
  FtpConnection& conn = ctx.mainConn;

  // A listed mod is live: its files are not leftovers.
  report.step = kServerModListFile;
  // The list is loaded from a temporary copy under its own name, which leaves the admin's local
  // mod list untouched. The copy is removed whether or not loading worked.
  const fs::path copy = ctx.state.DataDir / "Admin" / (std::string(kServerModListFile) + ".leftovers");
  std::error_code ec;
  fs::create_directories(copy.parent_path(), ec);
  LineList list;
  Status got = DownloadFile(conn, kServerModListFile, copy);
  if (got.ok()) got = list.Load(copy);
  fs::remove(copy, ec);
  // Without a readable list it is unknown whether the mod is live, so nothing is deleted.
  if (!got.ok()) return fail(std::string(kServerModListFile) + ": " + got.error().message, kModDeleteFailed);
  for (const auto& line : list) {
    const auto fields = SplitFields(line);
    if (fields.size() >= 2 && fields[1] == id) {
      return fail("ID " + id + " is listed in the server's mod list (" + line +
                      "): its files are the live mod's. "
                      "Delete the mod itself first.",
                  kModDeleteListed);
    }
  }
  // Besides the mod's files, what safe writes of them left behind.
  std::vector<std::string> more;
  auto left = ServerWriteLeftovers(conn, ModFileNames(id));
  // If this search fails, only the mod's own six files are tried.
  if (left.ok()) more = *left;
  if (Status s = DeleteFilesOf(conn, id, more, report); !s.ok()) return fail(s.error().message, kModDeleteFailed);
  if (!report.keptFiles.empty()) report.status = MakeError(KeptFilesText(id, report, false), kModDeleteLeftovers);
  return report;
}

// Each way out calls AdminWorkFinished: for an empty ID, for No, and at the end of the worker. The
// worker holds ctx and host by reference, so both must outlive it, while the request is moved into
// it.
void PressDeleteMod(AppContext& ctx, AdminHost& host, DeleteRequest request, const std::string& shownName) {
  if (request.id.empty()) {
    ctx.Inform("No ID");
    host.AdminWorkFinished();
    return;
  }
  if (!ctx.ConfirmDefaultNo(DeleteQuestion(request.id, shownName))) {
    host.AdminWorkFinished();
    return;
  }
  host.SetAdminWindowEnabled(false);
  host.StartWorker("moddelete", [&ctx, &host, request = std::move(request)] {
    DeleteReport report = DeleteMod(ctx, host, request);
    host.RunOnUiThread([&] {
      if (!report.serverModList.empty() || !report.removedLines.empty()) ctx.state.ServerModList = report.serverModList;
      host.SetAdminWindowEnabled(true);
    });
    const std::string text = DeleteOutcomeText(report);
    // An ID that is not listed or not valid changed nothing on the server and is shown as
    // information; other failures are shown as errors.
    if (report.status.ok() || report.status.error().code == kModDeleteNotFound ||
        report.status.error().code == kModDeleteBadId) {
      ctx.Inform(text);
    } else {
      ctx.ShowError(text);
    }
    host.ModDeleted(report);
    host.AdminWorkFinished();
  });
}

}  // namespace pallax
