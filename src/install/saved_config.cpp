/*
 * Saves the list of installed mods with a copy of the game's configs folders, and loads such a
 * list again. Saving takes the ids from the INF_ACTIVE markers and copies the folders on a worker.
 * Loading checks the list against the server, moves the present mod folders aside if the player
 * agrees, fills the queues in ctx.state and starts the install run. EndConfigurationLoadRun then
 * deletes those folders or puts them back, guided by a record the load wrote. RestoreConfiguration
 * copies the saved settings into the game.
 */
#include "install/saved_config.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <system_error>

#include "catalogue/mirror.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "core/temp_file.h"
#include "install/mod_options.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

// On a failure the cause is logged first and one of these error lines after it.
constexpr const char* kSaveConfigFileError = "ERROR: Save Config File";
constexpr const char* kSaveConfigError = "ERROR: Save config!";
constexpr const char* kLoadConfigFileError = "ERROR: Load Config File";
constexpr const char* kLoadLastUsedError = "ERROR: Load last used Config File";
constexpr const char* kLoadLastUsedOk = "INFO: Load last used config File... OK";
constexpr const char* kSaveLastUsedError = "ERROR: Save last used Config File";

// A name beside target that nothing uses yet: ".<name>.<what>-<16 hex digits>".
fs::path UnusedSibling(const fs::path& target, const char* what) {
  // The name lies in target's own parent folder, so callers can swap the two with a rename.
  // ReadAsideRecord checks the ".<name>.aside-" form, so a change of the pattern here has to be
  // made there too.
  std::error_code ec;
  for (;;) {
    fs::path candidate = target.parent_path() / ("." + target.filename().string() + "." + what + "-" + RandomHex());
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

// Copies a folder tree (folders included) into target, which must exist.
// Links are not followed and not copied: target is a folder this code made,
// and only real folders and files of source reach it.
Status CopyFolderTree(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
  if (ec) return MakeError("Cannot read " + PathText(source) + ": " + ec.message());
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return MakeError("Cannot read " + PathText(source) + ": " + ec.message());
    const auto status = it->symlink_status(ec);
    if (ec) return MakeError("Cannot read " + PathText(it->path()) + ": " + ec.message());
    // The path below source is repeated below target: for source "g/configs", the entry
    // "g/configs/a/b.xml" goes to target / "a/b.xml". The iterator gives a folder before its
    // contents, so the parent already exists when a file is copied.
    const fs::path to = target / it->path().lexically_relative(source);
    if (fs::is_directory(status)) {
      fs::create_directory(to, ec);
      if (ec) return MakeError("Cannot create " + PathText(to) + ": " + ec.message());
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, ec);
      if (ec) return MakeError("Cannot copy " + PathText(it->path()) + " to " + PathText(to) + ": " + ec.message());
    }
  }
  return {};
}

// The game folder below gameDir at a data-notation path, for a snapshot: a
// folder, or nothing at all (nullopt: a missing folder is an empty one).
// Anything else at that place is an error.
Result<std::optional<fs::path>> GameFolder(const fs::path& gameDir, const char* rel) {
  auto folder = JoinUnderRootNoCase(gameDir, rel);
  if (!folder.ok()) return folder.error();
  std::error_code ec;
  // The first test looks at the entry itself and the second follows links. A link to a folder is
  // therefore accepted, while a link whose target is gone is an error rather than an empty folder.
  const auto status = fs::symlink_status(*folder, ec);
  if (!fs::exists(status)) return std::optional<fs::path>();
  if (!fs::is_directory(*folder, ec)) return MakeError("Cannot read " + PathText(*folder) + ": not a folder");
  return std::optional<fs::path>(*folder);
}

// One id per line, the form that ReadConfigIds and ReadSavedConfiguration read back.
Status WriteIds(const std::vector<std::string>& ids, const fs::path& file) {
  LineList list;
  for (const auto& id : ids) list.Add(id);
  return list.Save(file);
}

// Copies the game file at a data path into the file-option folder under its
// bare name (replacing); a missing or refused file is left out.
void CopyIntoOptionFolder(AppContext& ctx, const fs::path& gameDir, const fs::path& folder, const std::string& rel) {
  // An empty path is an option without a file, not an error.
  if (rel.empty()) return;
  auto game = JoinUnderRootNoCase(gameDir, rel);
  if (!game.ok()) {
    LogRefusedPath(ctx.log, rel, game.error());
    return;
  }
  if (!IsFile(*game)) return;
  const std::string bare = BareFileName(rel);
  // The bare name comes from data as well, so it has to pass JoinUnderRoot before it is used as a
  // target.
  auto target = JoinUnderRoot(folder, bare);
  if (!target.ok()) {
    LogRefusedPath(ctx.log, bare, target.error());
    return;
  }
  std::error_code ec;
  fs::copy_file(*game, *target, fs::copy_options::overwrite_existing, ec);
  // A failed copy is logged and the caller goes on with the next file; the saved option folder
  // then lacks this one.
  if (ec) ctx.log.AddLogLine("ERROR: Cannot copy " + PathText(*game) + ": " + ec.message());
}

// Two lines for each folder, the original path first and the aside path second. ReadAsideRecord
// depends on this order.
Status WriteAsideRecord(const fs::path& dataDir, const std::vector<FolderAside>& moved) {
  LineList record;
  for (const auto& entry : moved) {
    record.Add(entry.original.string());
    record.Add(entry.aside.string());
  }
  return record.Save(dataDir / kModFoldersAsideRecord);
}

// The record's pairs; each aside folder must lie beside its original, so a
// changed record cannot make the end of a run delete or move anything else.
Result<std::vector<FolderAside>> ReadAsideRecord(const fs::path& file) {
  LineList record;
  if (Status s = record.Load(file); !s.ok()) return s.error();
  // An odd number of lines means that a pair is incomplete. The whole record is refused then, as
  // it is for a single bad pair below, so no folder is handled on the strength of a partly valid
  // record.
  if (record.size() % 2 != 0) return MakeError("Damaged record " + PathText(file));
  std::vector<FolderAside> moved;
  for (std::size_t k = 0; k + 1 < record.size(); k += 2) {
    FolderAside entry{fs::path(record[k]), fs::path(record[k + 1])};
    // For the original "g/mods" the aside folder must be "g/.mods.aside-" followed by more text or
    // nothing; "g/other" and "h/.mods.aside-1" are both refused.
    const std::string prefix = "." + entry.original.filename().string() + ".aside-";
    if (entry.original.empty() || entry.aside.parent_path() != entry.original.parent_path() ||
        entry.aside.filename().string().rfind(prefix, 0) != 0) {
      return MakeError("Damaged record " + PathText(file));
    }
    moved.push_back(std::move(entry));
  }
  return moved;
}

// The load on the LoadConfig worker: reads and checks the file, asks the
// server for every mod, and only then asks whether the installed mods go
// (moved aside until the install run has ended) and starts the run. Fails
// after logging failLine and enabling the main window; nothing in the game
// has changed then.
Status LoadConfiguration(AppContext& ctx, ConfigHost& host, const fs::path& file, const std::string& name,
                         const std::string& folder, const char* failLine, const char* okLine) {
  // The commands that start a load disable the main window first. A load that ends here has no
  // install run to enable it again, so this has to.
  auto fail = [&](const Error& e) -> Status {
    ctx.log.AddLogLine("ERROR: " + e.message);
    ctx.log.AddLogLine(failLine);
    ctx.Ui().SetMainWindowEnabled(true);
    return e;
  };
  auto ids = ReadSavedConfiguration(file);
  // A server profile is refused even when its lines read as a valid list of ids.
  if (ids.ok() && IsSameFile(file, host.ServerProfileFiles())) ids = MakeError("the server profile of Pallax");
  if (!ids.ok()) {
    ctx.ShowError(kTextNotASavedConfig + name);
    return fail(MakeError(kTextNotASavedConfig + PathText(file) + " (" + ids.error().message + ")"));
  }
  fs::path dataDir;
  // The shared state is touched on the UI thread. dataDir is filled through a reference, so the
  // call must have finished before the lines below use it.
  host.RunOnUiThread([&] {
    ctx.state.CopyQueue.clear();
    ctx.state.DownloadQueue.clear();
    dataDir = ctx.state.DataDir;
  });

  // A mod whose archive is already in the mirror is queued for copying, the others for
  // downloading.
  std::vector<std::string> copies, downloads;
  for (const auto& id : ids.value()) {
    auto paths = MirrorPathsFor(dataDir, id);
    if (!paths.ok()) return fail(paths.error());
    (IsFile(paths->zip) ? copies : downloads).push_back(id);
  }
  // Mods the server no longer has are dropped.
  std::vector<std::string> gone;
  if (!copies.empty() || !downloads.empty()) {
    if (!ctx.mainConn.Connected() && !ConnectServer(ctx)) {
      ctx.ShowError("No connection to the server. Nothing was changed: " + name);
      return fail(MakeError("no connection to the server"));
    }
    // A size the server could not give (a broken connection) fails the load:
    // it must not count as a mod the server no longer has.
    Status asked;
    {
      // Held over the whole round of questions, so that no other user of this lock gets between a
      // question and its answer.
      auto lock = ctx.mainConn.Lock();
      for (auto* queue : {&copies, &downloads}) {
        // Runs from the back, so erasing entry k leaves the entries still to be asked where they
        // were: with 3 ids, k is 2, 1, 0. The test comes before the decrement's result is used,
        // which ends the loop at 0 without wrapping into an index. Putting dropped ids at the
        // front of gone keeps those of one queue in their listed order.
        for (std::size_t k = queue->size(); k-- > 0 && asked.ok();) {
          const Result<bool> present = ServerFilePresent(ctx.mainConn, ModArchiveName((*queue)[k]));
          if (!present.ok()) {
            asked = present.error();
          } else if (!present.value()) {
            gone.insert(gone.begin(), (*queue)[k]);
            queue->erase(queue->begin() + static_cast<std::ptrdiff_t>(k));
          }
        }
      }
    }
    // Still before the question to the player and before any folder is moved, so the message that
    // nothing was changed holds for the game.
    if (!asked.ok()) {
      ctx.ShowError("The server did not answer. Nothing was changed: " + name);
      return fail(asked.error());
    }
  }
  if (!gone.empty()) {
    std::string list;
    for (const auto& id : gone) list += (list.empty() ? "" : ", ") + id;
    ctx.log.AddLogLine("WARNING! Mods of the configuration that are no longer on the server: " + list);
  }
  // Also reached with a file that lists no ids. This end does not go through fail: it logs a
  // warning in place of failLine and enables the window itself.
  if (copies.empty() && downloads.empty()) {
    // Deleting the installed mods would leave the game with none.
    ctx.log.AddLogLine("WARNING! No mod of the configuration is on the server: nothing was installed");
    ctx.ShowError(kTextNoModOnServer + name);
    ctx.Ui().SetMainWindowEnabled(true);
    return MakeError("no mod of the configuration is on the server");
  }

  // Folders an earlier load moved aside and never settled are not given up
  // for a second move: the record is the only way back to them.
  if (const fs::path record = dataDir / kModFoldersAsideRecord; IsFile(record)) {
    ctx.ShowError("An earlier configuration load did not end. The mods it moved aside are listed in " +
                  PathText(record) + ". Nothing was changed: " + name);
    return fail(MakeError("unsettled folders moved aside, listed in " + PathText(record)));
  }
  std::vector<FolderAside> aside;
  // On a "no", aside stays empty and no record is written. The installed mods stay in place, and
  // EndConfigurationLoadRun then finds nothing to settle.
  if (ctx.ConfirmDefaultNo(kTextDeleteInstalledFirst)) {
    auto moved = host.SetInstalledModsAside();
    if (!moved.ok()) return fail(moved.error());
    aside = std::move(moved.value());
    // Without the record the end of the run could not find the folders again, so they go back at
    // once when it cannot be written.
    if (Status s = WriteAsideRecord(dataDir, aside); !s.ok()) {
      (void)PutModFoldersBack(ctx.log, aside);
      return fail(s.error());
    }
  }

  // Queues, names and flag are set together on the UI thread, and before the install run is
  // started, so the run does not begin with the state of an earlier load.
  host.RunOnUiThread([&] {
    ctx.state.CopyQueue = copies;
    ctx.state.DownloadQueue = downloads;
    ctx.state.ConfigName = name;
    ctx.state.ConfigFolder = folder;
    ctx.state.ConfigLoadPending = true;
  });
  host.SetContentLabel(ctx.state.MessageText(kMsgContentToDownload) + " ? MB");
  ctx.log.AddExtendedLogLine("ABCD");
  if (!host.PressInstallMods()) {
    // No run will clear the flag, put the folders back or enable the window.
    host.RunOnUiThread([&] { ctx.state.ConfigLoadPending = false; });
    // The record is deleted when all folders are back. Otherwise it stays as the way to find them,
    // and it blocks further loads until it is settled.
    if (!aside.empty() && PutModFoldersBack(ctx.log, aside).ok())
      (void)DeleteFileIfExists(dataDir / kModFoldersAsideRecord);
    return fail(MakeError("the install run did not start"));
  }
  // A load from a chosen file passes no okLine, the load of the last used configuration does. It
  // reports that the run was started, not that the mods are installed.
  if (okLine != nullptr) ctx.log.AddLogLine(okLine);
  return {};
}

// Returns as soon as the worker is started; the outcome goes to host.ConfigLoadStarted. The paths
// and names are captured by value because the worker outlives this call, while ctx and host are
// references and must live until it ends.
ConfigCommand StartLoad(AppContext& ctx, ConfigHost& host, const fs::path& file, const std::string& name,
                        const std::string& folder, const char* failLine, const char* okLine) {
  host.StartWorker("LoadConfig", [&ctx, &host, file, name, folder, failLine, okLine] {
    host.ConfigLoadStarted(LoadConfiguration(ctx, host, file, name, folder, failLine, okLine));
  });
  return ConfigCommand::Started;
}

}  // namespace

// A mod counts as installed when its marker exists. Markers whose name is not a valid id are
// skipped, so a list written from the result passes the strict check in ReadSavedConfiguration.
std::vector<std::string> InstalledModIds(const fs::path& dataDir) {
  std::vector<std::string> ids;
  for (const auto& marker : platform::ListFiles(dataDir / "INF_ACTIVE", "*.inf")) {
    std::string id = marker.stem().string();
    if (IsValidModId(id)) ids.push_back(std::move(id));
  }
  return ids;
}

// Two tests are needed. fs::equivalent recognises one existing file under different names, through
// links for example. A file about to be saved may not exist yet, and then the comparison of the
// resolved paths has to find the match.
bool IsSameFile(const fs::path& file, const std::vector<fs::path>& others) {
  std::error_code ec;
  const fs::path mine = fs::weakly_canonical(fs::absolute(file, ec), ec);
  for (const auto& other : others) {
    if (other.empty()) continue;
    std::error_code eq;
    if (fs::equivalent(file, other, eq) && !eq) return true;
    std::error_code oc;
    if (fs::weakly_canonical(fs::absolute(other, oc), oc) == mine) return true;
  }
  return false;
}

// Builds the option folder anew from the installed mods. A mod whose option file or record cannot
// be read is logged and skipped, while a record that cannot be copied ends the rebuild with an
// error.
Status RebuildFileOptionFolder(AppContext& ctx, const fs::path& gameDir, const std::vector<std::string>& ids) {
  if (gameDir.empty()) return MakeError("no game folder");
  auto folder = JoinUnderRootForRemoval(gameDir, kFileOptionFolder);
  if (!folder.ok()) return folder.error();
  // Deleted as a whole first; otherwise files of mods that are no longer installed would remain
  // among the saved options.
  if (!platform::ShellDelete(*folder)) return MakeError("Cannot delete " + PathText(*folder));
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return MakeError("Cannot create " + PathText(*folder) + ": " + ec.message());

  for (const auto& id : ids) {
    auto paths = MirrorPathsFor(ctx.state.DataDir, id);
    if (!paths.ok() || !IsFile(paths->opt2) || !IsFile(paths->infFiles)) continue;
    auto opt2 = ReadFileOptionFile(paths->opt2);
    LineList record;
    if (!opt2.ok() || !record.Load(paths->infFiles).ok()) {
      ctx.log.AddLogLine("ERROR: Cannot read the file options of mod " + id);
      continue;
    }
    // The record is stored beside the option files because they are kept under bare names:
    // RestoreConfiguration needs the record's lines to know where each one belongs.
    fs::copy_file(paths->infFiles, *folder / ModRecordName(id), fs::copy_options::overwrite_existing, ec);
    if (ec) return MakeError("Cannot copy " + PathText(paths->infFiles) + ": " + ec.message());
    // In the "DIFFERENT" mode the options have their own paths, so the files the record lists are
    // copied. Otherwise the options share the default option's path, and that one file is enough.
    // The default counts from 1, so 1 means Path(0).
    if (opt2->Different()) {
      for (const auto& line : record) CopyIntoOptionFolder(ctx, gameDir, *folder, line);
    } else if (auto d = opt2->DefaultOption(); d && *d >= 1 && *d <= kFileOptionCount) {
      CopyIntoOptionFolder(ctx, gameDir, *folder, opt2->Path(*d - 1));
    }
  }
  return {};
}

// The steps before the worker run on the calling thread. The option folder is rebuilt before the
// file is chosen, so it is new even when the player cancels.
ConfigCommand SaveConfigToFile(AppContext& ctx, ConfigHost& host) {
  auto fail = [&](const Error& e) {
    ctx.log.AddLogLine("ERROR: " + e.message);
    ctx.log.AddLogLine(kSaveConfigFileError);
    return ConfigCommand::Failed;
  };
  const fs::path gameDir = ctx.state.GameDir;
  const std::vector<std::string> ids = InstalledModIds(ctx.state.DataDir);
  if (Status s = RebuildFileOptionFolder(ctx, gameDir, ids); !s.ok()) return fail(s.error());

  const auto chosen = host.ChooseSaveFile();
  if (!chosen) return ConfigCommand::Cancelled;
  // Checked before the first write: the list would replace the profile's contents.
  if (IsSameFile(*chosen, host.ServerProfileFiles())) {
    ctx.ShowError(kTextProfileNotOverwritten + PathText(*chosen));
    return fail(MakeError("Refused to write over the server profile " + PathText(*chosen)));
  }
  if (Status s = WriteIds(ids, *chosen); !s.ok()) return fail(s.error());
  // The snapshot folder takes the file's full name, extension included. LoadConfigFromFile derives
  // the same name, which is how a load finds the settings that belong to the list.
  const std::string name = chosen->filename().string();
  host.StartWorker("saveconfigthread",
                   [&ctx, &host, name] { host.ConfigSaveEnded(SaveConfigThread(ctx, host, name)); });
  return ConfigCommand::Started;
}

// Runs on the worker started by SaveConfigToFile. It takes both folders once at the start, so a
// change of the settings during the copy does not split the snapshot between two places.
Status SaveConfigThread(AppContext& ctx, ConfigHost& host, const std::string& name) {
  fs::path dataDir, gameDir;
  host.RunOnUiThread([&] {
    ctx.log.AddLogLine("");
    ctx.log.AddLogLine("INFO: Save config is starting (this can take a while)");
    ctx.log.AddLogLine("INFO: Save config.... ");
    ctx.Ui().SetMainWindowEnabled(false);
    dataDir = ctx.state.DataDir;
    gameDir = ctx.state.GameDir;
  });
  // Five steps: the first is shown here, and SnapshotConfigFolders reports 2 to 5.
  ctx.Ui().SetTransferMax(5);
  ctx.Ui().SetTransferPosition(1);
  const Status copied =
      SnapshotConfigFolders(dataDir, gameDir, name, [&](int position) { ctx.Ui().SetTransferPosition(position); });
  host.RunOnUiThread([&] {
    if (copied.ok()) {
      // Completes the last log line, which is the "Save config.... " line from above when nothing
      // else was logged meanwhile.
      ctx.log.AppendToLastLogLine("FINISH");
      ctx.Ui().SetMainWindowEnabled(true);
      ctx.Ui().SetTransferPosition(0);
    } else {
      ctx.log.AddLogLine("ERROR: " + copied.error().message);
      ctx.log.AddLogLine(kSaveConfigError);
      ctx.Ui().SetMainWindowEnabled(true);
    }
  });
  return copied;
}

// Builds the whole snapshot in a folder beside the target and then swaps it in by renames. A copy
// that fails part-way thus leaves the earlier snapshot of that name untouched.
Status SnapshotConfigFolders(const fs::path& dataDir, const fs::path& gameDir, const std::string& folder,
                             const std::function<void(int)>& step) {
  auto report = [&](int position) {
    // SaveDefaultConfigSettings passes an empty function, which must not be called.
    if (step) step(position);
  };
  if (gameDir.empty()) return MakeError("no game folder");
  auto target = JoinUnderRoot(dataDir, std::string(kConfigsFolder) + "\\" + folder);
  if (!target.ok()) return target.error();
  // Both game folders are checked before anything is created, so an unusable one leaves no trace
  // in the data folder.
  auto resModsConfigs = GameFolder(gameDir, kGameResModsConfigs);
  if (!resModsConfigs.ok()) return resModsConfigs.error();
  auto modsConfigs = GameFolder(gameDir, kGameModsConfigs);
  if (!modsConfigs.ok()) return modsConfigs.error();

  std::error_code ec;
  fs::create_directories(target->parent_path(), ec);
  if (ec) return MakeError("Cannot create " + PathText(target->parent_path()) + ": " + ec.message());
  const fs::path staging = UnusedSibling(*target, "new");
  // Each failure after the staging folder was made leaves through this, so that no half-filled
  // folder stays beside the target. The result of the deletion is ignored in favour of the first
  // error.
  auto discard = [&](const Error& e) -> Status {
    (void)platform::ShellDelete(staging);
    return e;
  };
  fs::create_directory(staging, ec);
  if (ec) return MakeError("Cannot create " + PathText(staging) + ": " + ec.message());
  report(2);
  const fs::path resTarget = staging / "res_mods" / "configs";
  const fs::path modsTarget = staging / "mods" / "configs";
  // Both folders are made even when the game has no such folder; the snapshot then holds an empty
  // one.
  fs::create_directories(resTarget, ec);
  if (!ec) fs::create_directories(modsTarget, ec);
  if (ec) return discard(MakeError("Cannot create " + PathText(staging) + ": " + ec.message()));
  report(3);
  if (*resModsConfigs) {
    if (Status s = CopyFolderTree(**resModsConfigs, resTarget); !s.ok()) return discard(s.error());
  }
  report(4);
  if (*modsConfigs) {
    if (Status s = CopyFolderTree(**modsConfigs, modsTarget); !s.ok()) return discard(s.error());
  }
  report(5);

  // The complete copy takes the place of the previous one.
  fs::path previous;
  // The earlier snapshot is renamed, not deleted, so it can return when the next rename fails.
  // Without an earlier one previous stays empty, and the steps that use it are skipped.
  if (fs::exists(fs::symlink_status(*target, ec))) {
    previous = UnusedSibling(*target, "old");
    fs::rename(*target, previous, ec);
    if (ec) return discard(MakeError("Cannot replace " + PathText(*target) + ": " + ec.message()));
  }
  fs::rename(staging, *target, ec);
  if (ec) {
    // A second code keeps the reason of the failed swap in ec for the message below.
    std::error_code back;
    if (!previous.empty()) fs::rename(previous, *target, back);
    return discard(MakeError("Cannot replace " + PathText(*target) + ": " + ec.message()));
  }
  // Deleted after the new snapshot is in place. A failure here does not fail the save, since the
  // new copy is already complete.
  if (!previous.empty()) (void)platform::ShellDelete(previous);
  return {};
}

Result<std::vector<std::string>> ReadConfigIds(AppContext& ctx, const fs::path& file) {
  LineList lines;
  if (Status s = lines.Load(file); !s.ok()) return s.error();
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    if (!IsValidModId(line)) {
      LogRefusedId(ctx.log, line);
      continue;
    }
    if (seen.insert(line).second) ids.push_back(line);
  }
  return ids;
}

// The strict reader: one line that is not an id refuses the file, which keeps an arbitrary text
// file from being loaded as a configuration. Repeated ids are kept once, at their first place.
Result<std::vector<std::string>> ReadSavedConfiguration(const fs::path& file) {
  LineList lines;
  if (Status s = lines.Load(file); !s.ok()) return s.error();
  std::vector<std::string> ids;
  std::set<std::string> seen;
  std::size_t number = 0;
  for (const auto& line : lines) {
    // Empty lines are counted before they are skipped, so the number in the message matches the
    // line in the file.
    ++number;
    if (line.empty()) continue;
    if (!IsValidModId(line)) return MakeError("line " + std::to_string(number) + " is not a mod id");
    if (seen.insert(line).second) ids.push_back(line);
  }
  return ids;
}

// Renames the mod folders instead of deleting them, so that a failed install run can be undone.
// Either both are handled or, on an error, the one already moved is put back before the function
// returns.
Result<std::vector<FolderAside>> MoveModFoldersAside(Log& log, const fs::path& gameDir,
                                                     const std::string& gameVersionDir) {
  if (gameDir.empty()) return MakeError("no game folder");
  std::vector<FolderAside> moved;
  std::error_code ec;
  for (const char* top : {"mods", "res_mods"}) {
    auto original = JoinUnderRootForRemoval(gameDir, top);
    if (!original.ok()) {
      (void)PutModFoldersBack(log, moved);
      return original.error();
    }
    // A missing folder is no error and gets no entry in the result, so there is nothing to put
    // back for it later.
    if (!fs::exists(fs::symlink_status(*original, ec))) continue;
    const fs::path aside = UnusedSibling(*original, "aside");
    fs::rename(*original, aside, ec);
    if (ec) {
      const Error e = MakeError("Cannot move " + PathText(*original) + " aside: " + ec.message());
      (void)PutModFoldersBack(log, moved);
      return e;
    }
    moved.push_back({*original, aside});
    log.AddLogLine("INFO: " + PathText(*original) + " moved aside to " + PathText(aside) +
                   " until the configuration is installed");
  }
  // The game finds its version folders again; failures are ignored.
  for (const char* top : {"mods", "res_mods"}) {
    // Without a version folder just the top folder is made; with the version "X" the path is
    // "mods\X".
    const std::string rel = std::string(top) + (gameVersionDir.empty() ? "" : "\\" + gameVersionDir);
    if (auto folder = JoinUnderRootNoCase(gameDir, rel); folder.ok()) fs::create_directories(*folder, ec);
  }
  return moved;
}

// Goes through all entries even after a failure, so that one stuck folder does not keep the other
// from returning. The first error is the one returned, the others are in the log.
Status PutModFoldersBack(Log& log, const std::vector<FolderAside>& moved) {
  Status result;
  for (const auto& entry : moved) {
    std::error_code ec;
    // What stands here now was made after the move, by MoveModFoldersAside or the install run. It
    // has to go first, because the rename needs a free place.
    if (fs::exists(fs::symlink_status(entry.original, ec))) {
      if (Status s = platform::RemoveTree(entry.original); !s.ok()) {
        log.AddLogLine("ERROR: " + s.error().message + "; the earlier folder stays at " + PathText(entry.aside));
        if (result.ok()) result = s;
        // The aside folder is not touched in this case; the log line names the place where it
        // remains.
        continue;
      }
    }
    fs::rename(entry.aside, entry.original, ec);
    if (ec) {
      log.AddLogLine("ERROR: Cannot put " + PathText(entry.aside) + " back to " + PathText(entry.original) + ": " +
                     ec.message());
      if (result.ok()) result = MakeError("Cannot put " + PathText(entry.aside) + " back: " + ec.message());
      continue;
    }
    log.AddLogLine("INFO: " + PathText(entry.original) + " put back as it was");
  }
  return result;
}

// Settles what LoadConfiguration moved aside, once the install run has ended. It decides by the
// record on disk, not by state in memory, and calls RunOnUiThread for the shared state it reads
// and changes.
void EndConfigurationLoadRun(AppContext& ctx, InstallHost& host, const Status& runResult) {
  fs::path dataDir;
  std::string name;
  host.RunOnUiThread([&] {
    dataDir = ctx.state.DataDir;
    name = ctx.state.ConfigName;
    // After a failed run no step may take the load for pending any longer. After a successful one
    // the flag is left as it is here.
    if (!runResult.ok()) ctx.state.ConfigLoadPending = false;
  });
  const fs::path record = dataDir / kModFoldersAsideRecord;
  // No record means that no folders were moved aside, so there is nothing to delete or put back
  // and no message is shown here.
  if (!IsFile(record)) return;
  auto moved = ReadAsideRecord(record);
  // A damaged record is left on disk and no folder is touched. LoadConfiguration refuses further
  // loads while it is there.
  if (!moved.ok()) {
    ctx.log.AddLogLine("ERROR: " + moved.error().message);
    ctx.ShowError(moved.error().message);
    return;
  }
  if (runResult.ok()) {
    // The run installed the configuration: the old folders go as asked.
    for (const auto& entry : moved.value()) {
      if (Status s = platform::RemoveTree(entry.aside); !s.ok()) {
        ctx.log.AddLogLine("ERROR: " + s.error().message);
        continue;
      }
      const bool mods = EqualsNoCase(entry.original.filename().string(), "mods");
      ctx.log.AddLogLine(mods ? "INFO: \\Mods deleted" : "INFO: \\res_mods deleted");
    }
    (void)DeleteFileIfExists(record);
    return;
  }
  const Status back = PutModFoldersBack(ctx.log, moved.value());
  // The record stays while a folder could not be put back: it says where it is.
  if (back.ok()) (void)DeleteFileIfExists(record);
  std::string text = kTextLoadFailedPutBack + name + "\r\n\r\n" + runResult.error().message;
  // The player sees both causes: why the run failed and why a folder could not return.
  if (!back.ok()) text += "\r\n\r\n" + back.error().message;
  ctx.ShowError(text);
}

// The window is disabled before the file dialog opens, so a cancelled dialog has to enable it.
// Once the worker is started, a failed load enables it instead.
ConfigCommand LoadConfigFromFile(AppContext& ctx, ConfigHost& host) {
  ctx.Ui().SetMainWindowEnabled(false);
  const auto file = host.ChooseLoadFile();
  if (!file) {
    ctx.Ui().SetMainWindowEnabled(true);
    return ConfigCommand::Cancelled;
  }
  const std::string name = file->filename().string();
  return StartLoad(ctx, host, *file, name, name, kLoadConfigFileError, nullptr);
}

ConfigCommand LoadLastUsedConfig(AppContext& ctx, ConfigHost& host) {
  ctx.Ui().SetMainWindowEnabled(false);
  const fs::path file = ctx.state.DataDir / kLastUsedConfigFile;
  // No earlier save is an ordinary case: the player is informed, and the result is Cancelled
  // rather than Failed.
  if (!IsFile(file)) {
    ctx.Inform(kTextNoLastUsedConfig);
    ctx.log.AddLogLine(std::string("INFO: ") + kTextNoLastUsedConfig);
    ctx.Ui().SetMainWindowEnabled(true);
    return ConfigCommand::Cancelled;
  }
  // The restore reads the snapshot written for this file.
  return StartLoad(ctx, host, file, kLastUsedConfigFile, kLastUsedConfigFolder, kLoadLastUsedError, kLoadLastUsedOk);
}

// Writes the list at once and leaves the folder copy to a worker. With no mod installed nothing is
// written, so the list of the previous save is kept.
ConfigCommand SaveLastUsedConfig(AppContext& ctx, ConfigHost& host) {
  const std::vector<std::string> ids = InstalledModIds(ctx.state.DataDir);
  if (ids.empty()) return ConfigCommand::Cancelled;
  if (Status s = WriteIds(ids, ctx.state.DataDir / kLastUsedConfigFile); !s.ok()) {
    ctx.log.AddLogLine("ERROR: " + s.error().message);
    ctx.log.AddLogLine(kSaveLastUsedError);
    return ConfigCommand::Failed;
  }
  host.StartWorker("savedefaultconfigsettings",
                   [&ctx, &host] { host.LastUsedSaveEnded(SaveDefaultConfigSettings(ctx, host)); });
  return ConfigCommand::Started;
}

Status SaveDefaultConfigSettings(AppContext& ctx, ConfigHost& host) {
  fs::path dataDir, gameDir;
  host.RunOnUiThread([&] {
    dataDir = ctx.state.DataDir;
    gameDir = ctx.state.GameDir;
  });
  // Unlike SaveConfigThread this shows no progress, hence the empty step function.
  const Status copied = SnapshotConfigFolders(dataDir, gameDir, kLastUsedConfigFolder, {});
  if (!copied.ok()) {
    // The program stays open: the previous snapshot is still in place.
    ctx.log.AddLogLine("ERROR: " + copied.error().message);
    ctx.log.AddLogLine(kSaveLastUsedError);
    return copied;
  }
  ctx.log.AddLogLine("INFO: Save last used Config File...OK");
  // The window is closed after the snapshot has succeeded. Closing earlier could end the program
  // while the worker still copies.
  host.CloseMainWindowSoon();
  return {};
}

// Brings back the configs folders first and the saved option files after them. An error in the
// first part ends the restore; in the second part an unusable mod or path is logged and passed
// over.
Status RestoreConfiguration(AppContext& ctx, const fs::path& gameDir, const std::string& folder) {
  if (gameDir.empty()) return MakeError("no game folder");
  const fs::path dataDir = ctx.state.DataDir;
  auto base = JoinUnderRoot(dataDir, std::string(kConfigsFolder) + "\\" + folder);
  if (!base.ok()) return base.error();
  std::error_code ec;
  for (const char* rel : {kGameResModsConfigs, kGameModsConfigs}) {
    auto saved = JoinUnderRoot(*base, rel);
    if (!saved.ok()) return saved.error();
    // A snapshot without this folder has nothing to restore for it, which is no error.
    if (!fs::is_directory(*saved, ec)) continue;
    if (Status s = CopyTreeUnderRoot(*saved, gameDir, rel, true); !s.ok()) return s;
  }

  auto optionFolder = JoinUnderRoot(*base, kFileOptionFolder);
  // A configuration saved without file options ends here with success.
  if (!optionFolder.ok() || !fs::is_directory(*optionFolder, ec)) return {};
  for (const auto& savedRecord : platform::ListFiles(*optionFolder, "*.inf")) {
    const std::string id = savedRecord.stem().string();
    auto paths = MirrorPathsFor(dataDir, id);
    if (!paths.ok()) {
      LogRefusedId(ctx.log, id);
      continue;
    }
    // The option file in the mirror tells which paths are options. Without it the mod's files are
    // left as they are.
    if (!IsFile(paths->opt2)) continue;
    auto opt2 = ReadFileOptionFile(paths->opt2);
    LineList record;
    if (!opt2.ok() || !record.Load(savedRecord).ok()) {
      ctx.log.AddLogLine("ERROR: Cannot read the file options of mod " + id);
      continue;
    }
    // The option file the package placed goes: only the option path lines
    // name files (never an option's name or the mode word).
    for (int k = 0; k < kFileOptionCount; ++k) {
      const std::string rel = opt2->Path(k);
      if (rel.empty()) continue;
      auto placed = JoinUnderRootForRemoval(gameDir, rel);
      if (!placed.ok()) {
        LogRefusedPath(ctx.log, rel, placed.error());
        continue;
      }
      (void)DeleteFileIfExists(*placed);
    }
    // The saved option files come back where the saved record lists them.
    for (const auto& line : record) {
      if (line.empty()) continue;
      // CopyIntoOptionFolder stored the files under their bare names. The line "mods\a\x.cfg" is
      // thus looked up as "x.cfg" in the option folder and copied to its full path in the game.
      auto source = JoinUnderRoot(*optionFolder, BareFileName(line));
      if (!source.ok() || !IsFile(*source)) continue;
      auto target = JoinUnderRootNoCase(gameDir, line);
      if (!target.ok()) {
        LogRefusedPath(ctx.log, line, target.error());
        continue;
      }
      // The option files were deleted above, so a file still standing here is another one the
      // record lists, and it is kept.
      if (fs::exists(fs::symlink_status(*target, ec))) continue;
      fs::create_directories(target->parent_path(), ec);
      fs::copy_file(*source, *target, fs::copy_options::none, ec);
    }
    (void)record.Save(paths->infFiles);
  }
  return {};
}

// Reads the configuration's name on the UI thread, where LoadConfiguration set it, and shows one
// text both in the message and as the install status.
void ShowConfigurationLoadEnd(AppContext& ctx, InstallHost& host) {
  host.RunOnUiThread([&] {
    const std::string text = kTextConfigLoaded + ctx.state.ConfigName;
    ctx.log.AddLogLine("");
    ctx.log.AddLogLine("INFO: INSTALLING FINISHED !");
    ctx.log.AddLogLine("INFO: Load ConfigFile... OK");
    ctx.Inform(text);
    host.SetInstallStatus(text);
    ctx.Ui().SetTransferPosition(0);
  });
}

}  // namespace pallax
